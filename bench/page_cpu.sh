#!/usr/bin/env bash
# The editor page's processor time while nothing but one parameter moves: the test host plays silence
# through the plug-in with its editor shown under openbox on a display of its own, and reads what the page's
# processes (twv_webview, WebKit's web and network processes) used, in percent of one core, shown and then
# taken off the screen (minimised unless the row says otherwise). Seven rows, run one after the other so
# that they share the machine's state:
#   rest   no automation: the page at rest;
#   sweep  Amount automated ten times a second: its knob turns, nothing else on the page changes;
#   decay  Decay moved before every block, as a host plays an automation curve: a knob alone;
#   withdr the same, the window withdrawn instead, as a JUCE host's setVisible (false) does (the window
#          manager unmanages it and destroys its frame);
#   cover  the same, the window left mapped and wholly covered by another program's window;
#   azim   Azimuth moved before every block: a knob and the screen drawn from it;
#   floor  WebKitGTK alone on a bare page that turns one square and rewrites one number ten times a second
#          (bench/webkit_floor.py): what any page pays for ten changed frames a second on this machine.
#
#   bench/page_cpu.sh [BUILD_DIR] [SECONDS] [ROUNDS]     (defaults: build, 10, 3)
# Needs Xvfb, openbox, xprop (tools/bootstrap.sh installs them) and, for the floor row, python3-gi and
# gir1.2-webkit2-4.0 (for Debian's /usr/bin/python3). Only figures taken in one run compare.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
seconds="${2:-10}"
rounds="${3:-3}"
host="$build/tools/testhost/twv_testhost_artefacts/Release/twv_testhost"
bundle="$build/TarnwellReverb_artefacts/Release/VST3/Tarnwell Reverb.vst3"
[ -x "$host" ] && [ -d "$bundle" ] || { echo "build the test host and the plug-in in $build first" >&2; exit 1; }

# One display and window manager for the run, on a display number nobody uses.
display=""
for n in $(seq 90 130); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=$n; break; }
done
[ -n "$display" ] || { echo "no free display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
wm=""
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
export DISPLAY=":$display"
for _ in $(seq 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done

# The test host's "CPU SHOWN|HIDDEN name=share ..." lines, with their sum.
editor_row() {
  local name="$1"; shift
  local output
  output="$("$host" editor "$bundle" --timeout 60 --play --silence --cpu "$seconds" "$@" 2>&1 || true)"
  grep -q '^CPU ' <<<"$output" || { echo "$name: no figures, the test host said:"; tail -5 <<<"$output"; return; }
  awk -v row="$name" '/^CPU / { total = 0; for (i = 3; i <= NF; ++i) { split($i, kv, "="); total += kv[2] }
                                printf "%-6s %-6s %s total=%.1f\n", row, $2, substr($0, index($0, $3)), total }' <<<"$output"
  # The editor never heard that its page went: the hidden figure is that of a page that thinks it shows.
  sed -n "s/^STILL SEEN/$name   note: still seen/p" <<<"$output"
}

for round in $(seq "$rounds"); do
  echo "round $round (load $(cut -d' ' -f1-3 /proc/loadavg))"
  editor_row rest
  editor_row sweep --sweep Amount
  editor_row decay --sweep Decay --every-block
  editor_row withdr --sweep Decay --every-block --hide withdraw
  editor_row cover --sweep Decay --every-block --hide cover
  editor_row azim --sweep Azimuth --every-block
  if /usr/bin/python3 -c 'import gi; gi.require_version("WebKit2", "4.0")' 2>/dev/null; then
    /usr/bin/python3 "$here/bench/webkit_floor.py" text "$seconds" 2>/dev/null | sed 's/^FLOOR text/floor  SHOWN /'
  else
    echo "floor  (python3-gi and gir1.2-webkit2-4.0 are not installed)"
  fi
done
