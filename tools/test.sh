#!/usr/bin/env bash
# Builds everything and runs every test.
#
#   tools/test.sh             the plain build (build/) and every test: what CI runs
#   tools/test.sh --sanitize  address + undefined-behaviour sanitizers (build-asan/), every test
#   tools/test.sh --tsan      thread sanitizer (build-tsan/): the runtime, services and bridge tests
#
# TWV_BUILD_DIR overrides the build folder; TWV_JOBS the number of parallel jobs (default: all cores).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${TWV_JOBS:-$(nproc)}"
mode="${1:-plain}"

# The suites that exercise threads of their own: the patch runtime, the services and the bridge.
threaded_suites='^(Adapter|CoreObjectTest|DataRef|JuceAudioProcessor|List|PatcherState|RestoreWithoutRunningAudio|RuntimeAllocation|TagHash|BridgeLimits|BridgeScript|BridgeServerTest|BridgeServerWithoutIntegration|JsonText|PageMessages|PageSessions|DataFolder|DebugLogProcess|LogRows|ServiceSettings|UsageStatistics|VersionCheck)\.'

"$here/tools/bootstrap.sh"
case "$mode" in
  plain)
    build="${TWV_BUILD_DIR:-$here/build}"
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release
    cmake --build "$build" -j"$jobs"
    ctest --test-dir "$build" --output-on-failure -j"$jobs"
    ;;
  --sanitize)
    build="${TWV_BUILD_DIR:-$here/build-asan}"
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWV_SANITIZE=ON
    cmake --build "$build" -j"$jobs"
    # Any report stops the test that caused it; halt_on_error keeps address reports fatal too.
    ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_stack_use_after_return=1}" \
      UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
      ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 1800
    ;;
  --tsan)
    build="${TWV_BUILD_DIR:-$here/build-tsan}"
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWV_SANITIZE_THREAD=ON
    cmake --build "$build" -j"$jobs" --target twv_unit_tests twv_juce_tests
    TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}" \
      ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 1800 -R "$threaded_suites"
    ;;
  *)
    echo "usage: tools/test.sh [--sanitize | --tsan]" >&2
    exit 2
    ;;
esac
