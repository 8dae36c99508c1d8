#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address + undefined-behaviour sanitizers) and runs them.
#
#   tools/fuzz.sh TARGET SECONDS   runs one target for SECONDS on a scratch copy of its seed corpus
#   tools/fuzz.sh --smoke          runs every target briefly (a fixed number of runs): the tests do this
#   tools/fuzz.sh --list           names the targets
#
# Targets: state_block, preset, program_file, hrir_set, bridge_request. Seeds are in
# tests/fuzz/corpus/TARGET/. A crash, a sanitizer report, a hang (a run over 10 s) or a broken promise
# of the target (a refused input that still changed something) stops the run with the input that did it
# written to the current folder (crash-*, timeout-*, leak-*): add it to the corpus once mended.
# Debian's clang-19 builds them (clang 14, Debian's default, cannot build the patch's C++20).
# The build folder is build-fuzz/ unless TWV_FUZZ_BUILD_DIR says otherwise; TWV_JOBS sets the jobs (3).
# TWV_FUZZ_HRIR_DIR names HRIR sets another build of these sources has made (the tests pass the plain
# build's): the fuzz build then embeds those instead of building and running the generator itself.
#
# The build is made cheap, since the tests make it: -O1 with line tables (the level the sanitizers and
# libFuzzer are meant for; a report needs only function, file and line), only the targets' own
# dependencies, and JUCE's core cached by ccache across trees (it stamps its build time, which ccache
# refuses to cache unless told that the stamp does not matter; here it does not).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TWV_FUZZ_BUILD_DIR:-$here/build-fuzz}"
jobs="${TWV_JOBS:-3}"
targets=(state_block preset program_file hrir_set bridge_request)
smoke_runs="${TWV_FUZZ_SMOKE_RUNS:-2000}"
flags='-O1 -g1 -DNDEBUG'
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}time_macros"

usage() {
  echo "usage: tools/fuzz.sh TARGET SECONDS | --smoke | --list" >&2
  exit 2
}

build_targets() {
  CC=clang-19 CXX=clang++-19 cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWV_FUZZ=ON \
    -DTWV_BUILD_TESTS=ON -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DTWV_HRIR_FROM="${TWV_FUZZ_HRIR_DIR:-}" >/dev/null
  cmake --build "$build" -j"$jobs" --target twv_fuzz_targets
}

# Runs one target with libFuzzer's own arguments after the target's name; a scratch corpus folder
# collects what it finds, so the committed seeds stay as they are.
run_target() {
  local name="$1"
  shift
  local seeds="$here/tests/fuzz/corpus/$name"
  [ -d "$seeds" ] || { echo "fuzz: no seed corpus for $name" >&2; exit 1; }
  local scratch
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' RETURN
  echo "fuzz: $name $*"
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    "$build/tests/fuzz/twv_fuzz_$name" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 "$@" \
    "$scratch" "$seeds"
}

case "${1:-}" in
  --list) printf '%s\n' "${targets[@]}" ;;
  --smoke)
    build_targets
    for name in "${targets[@]}"; do
      run_target "$name" -runs="$smoke_runs" -seed=29
    done
    ;;
  "") usage ;;
  *)
    [ $# -eq 2 ] || usage
    name="$1"
    seconds="$2"
    [[ " ${targets[*]} " == *" $name "* ]] || { echo "fuzz: unknown target $name (--list names them)" >&2; exit 2; }
    [[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz: SECONDS must be a positive whole number" >&2; exit 2; }
    build_targets
    run_target "$name" -max_total_time="$seconds"
    ;;
esac
