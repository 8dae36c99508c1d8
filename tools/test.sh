#!/usr/bin/env bash
# Builds everything and runs every test.
#
#   tools/test.sh             the plain build (build/) and every test: what CI runs
#   tools/test.sh --sanitize  address + undefined-behaviour sanitizers (build-asan/), every test
#   tools/test.sh --tsan      thread sanitizer (build-tsan/): every suite that starts threads (list below)
#
# TWV_BUILD_DIR overrides the build folder; TWV_JOBS the number of parallel jobs (default: all cores).
#
# The sanitizer builds are RelWithDebInfo made lighter: -O1 with line tables only (-g1) instead of -O2 -g.
# Full debug info of every instrumented JUCE module and test made the build take over an hour on a loaded
# machine; a report needs no more than function, file and line, and -O1 is the level the sanitizers are
# meant to run at. -fno-omit-frame-pointer (set with the sanitizers in CMakeLists.txt) keeps the stacks
# whole. RelWithDebInfo also keeps JUCE's Release-only -O3 and link-time optimisation off.
# Measured on 8 shared cores at TWV_JOBS=4: --sanitize about 28 min to build from empty and 10 min of tests;
# --tsan about 25 min to build and 8-17 min of tests (17 at a load average of 70-100).
#
# No test is excluded or shortened under the sanitizers (the allocation-counting tests skip themselves under
# the address sanitizer, whose allocator cannot be counted; the plain build runs them): the slowest (Fuzz.Smoke, AudioPath, the editor
# page tests, TestHost.Soak at its 20 s) take under 3 minutes each. The leak checker is on everywhere.
#
# Every report in our code was mended in the code. The suppressions files cover system libraries only, each
# line with its reason: tools/tsan-suppressions.txt an uninstrumented library of the tests' fake servers,
# tools/lsan-suppressions.txt what WebKitGTK's libraries keep until a process that showed a page exits.
set -euo pipefail
sanitizer_flags='-O1 -g1 -DNDEBUG'
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${TWV_JOBS:-$(nproc)}"
mode="${1:-plain}"

# The suites that exercise threads: the patch runtime, the services, the bridge, the X error filter, the
# processor and the editor under host threads, and the lock-free pieces between the audio thread and others.
# A suite belongs here when a case of it starts a thread, itself or through the code it runs (counted by
# interposing pthread_create on the plain build's test programs).
# A parameterised suite's name carries its instantiation's prefix ("Situations/RestoreWithoutRunningAudio").
threaded_suites='^([A-Za-z]+/)?('
threaded_suites+='Adapter|AdapterHandOver|ActOrder|CoreObjectTest|DataRef|List|PatcherState|RestoreWithoutRunningAudio|'
threaded_suites+='StateCallWithNoBlockComing|AudioStartingAsARestoreComes|PresetPairs|StoreInterleaving|ChangesBesideAFullQueue|'
threaded_suites+='RuntimeAllocation|TagHash|SharedRandom|CastorFftfilt|'
threaded_suites+='BridgeLimits|BridgeScript|BridgeServerTest|BridgeServerWithoutIntegration|JsonText|PageMessages|'
threaded_suites+='PageSessions|ForeignWindowErrors|'
threaded_suites+='DataFolder|DebugLogProcess|LogRows|ServiceSettings|UsageStatistics|VersionCheck|'
threaded_suites+='TWVAudioProcessor|RealTimeGuard|StateBlock|RNBOParameterFactory|TailReport|ReportedTail|NewestValues|'
threaded_suites+='PlayedPageTest|PageGestures|EditorInHostWindow|PluginState|ProgramFolder'
threaded_suites+=')\.'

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
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWV_SANITIZE=ON \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="$sanitizer_flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitizer_flags"
    cmake --build "$build" -j"$jobs"
    # Any report stops the test that caused it; halt_on_error keeps address reports fatal too.
    ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_stack_use_after_return=1}" \
      UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
      LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/tools/lsan-suppressions.txt}" \
      ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 1800
    ;;
  --tsan)
    build="${TWV_BUILD_DIR:-$here/build-tsan}"
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWV_SANITIZE_THREAD=ON \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="$sanitizer_flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitizer_flags"
    cmake --build "$build" -j"$jobs" --target twv_unit_tests twv_juce_tests twv_rnbo_allocation_tests \
      twv_plugin_allocation_tests
    TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tools/tsan-suppressions.txt}" \
      ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 1800 -R "$threaded_suites"
    ;;
  *)
    echo "usage: tools/test.sh [--sanitize | --tsan]" >&2
    exit 2
    ;;
esac
