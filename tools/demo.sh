#!/usr/bin/env bash
# Builds the plug-in, installs it into ~/.vst3 and renders a demo sound through it with the test host.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TWV_BUILD_DIR:-$here/build}"

"$here/tools/bootstrap.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)" --target TarnwellReverb_VST3 twv_testhost twv_demo_input

bundle="$build/TarnwellReverb_artefacts/Release/VST3/Tarnwell Reverb.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Tarnwell Reverb.vst3"
cp -R "$bundle" "$HOME/.vst3/"

out="$build/demo"
mkdir -p "$out"
"$build/tools/demoinput/twv_demo_input" "$out/demo-input.wav"
"$build/tools/testhost/twv_testhost_artefacts/Release/twv_testhost" render "$HOME/.vst3/Tarnwell Reverb.vst3" \
  --in "$out/demo-input.wav" --out "$out/demo-output.wav" --rate 48000 --block 512 --tail 3 > /dev/null
echo "Installed: $HOME/.vst3/Tarnwell Reverb.vst3"
echo "Demo output: $out/demo-output.wav"
