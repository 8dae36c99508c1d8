#!/usr/bin/env bash
# Renders the same noise through Tarnwell Reverb and through Dragonfly Hall Reverb (LV2) at 48 kHz in host
# blocks of 512, alternating the two several times in one run, and prints each one's median real-time
# factor (seconds of audio per second of CPU) and their ratio. Machines are noisy: only the ratio of
# one run counts. Then the memory one instance adds and the time of a prepare at a new rate.
#   tools/compare.sh [SECONDS (60)] [ROUNDS (5)]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TWV_BUILD_DIR:-$here/build}"
seconds="${1:-60}"
rounds="${2:-5}"
peer="https://github.com/michaelwillis/dragonfly-reverb" # Dragonfly Hall Reverb's LV2 URI

"$here/tools/bootstrap.sh" > /dev/null
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j3 --target TarnwellReverb_VST3 twv_testhost > /dev/null

host="$build/tools/testhost/twv_testhost_artefacts/Release/twv_testhost"
bundle="$build/TarnwellReverb_artefacts/Release/VST3/Tarnwell Reverb.vst3"

rtf() { "$host" rtf "$1" --rate 48000 --block 512 --seconds "$seconds" | sed -n 's/.*"realtimeFactor": \([0-9.e+-]*\).*/\1/p'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours=() theirs=()
for ((i = 1; i <= rounds; ++i)); do
  ours+=("$(rtf "$bundle")")
  theirs+=("$(rtf "$peer")")
  echo "round $i: Tarnwell Reverb ${ours[-1]}, Dragonfly Hall Reverb ${theirs[-1]}"
done
a="$(printf '%s\n' "${ours[@]}" | median)"
b="$(printf '%s\n' "${theirs[@]}" | median)"
echo "median real-time factor at 48 kHz / 512, ${seconds} s of noise, ${rounds} rounds:"
echo "  Tarnwell Reverb        $a"
echo "  Dragonfly Hall Reverb  $b"
echo "  ratio                  $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
for rate in 48000 192000; do
  echo "memory at $rate Hz: $("$host" memory "$bundle" --rate "$rate")"
done
