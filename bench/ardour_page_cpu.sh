#!/usr/bin/env bash
# The editor page's processor time in Ardour 7 while a host automation lane moves one parameter: Ardour plays
# silence on its Dummy backend (48 kHz, 512 samples) through one track holding the plug-in, with the editor
# shown under openbox on a display of its own, and this reads what the page's processes (twv_webview, WebKit's
# web and network processes, found among Ardour's descendants) and Ardour itself used, in percent of one core,
# with the editor shown, then wholly covered by another program's window (covered), then with the screen on
# another workspace (away), then after its window is closed with the title bar's close button (hidden: Ardour
# hides the window and keeps the page running). Four rows, each in an Ardour of its own:
#   rest   no automation: the page at rest while the transport rolls;
#   decay  a Decay lane in Play mode, a zigzag from lowest to highest and back every 2 s: a knob alone;
#   azim   the same lane on Azimuth: a knob and the screen drawn from it;
#   noise  no automation, the track playing the Dummy backend's pink noise through the plug-in: its meters
#          move (shown only).
# Each row checks the screen before it measures: the transport's clocks must move and, on an automated or
# playing row, the editor's page must change (its knob turning, its meters), or the row is reported as failed.
#
#   bench/ardour_page_cpu.sh BUNDLE [SECONDS] [ROUNDS]     (defaults: 10, 1)
#   ARDOUR_PAGE_CPU_ROWS="decay noise" runs those rows only (default: rest decay azim noise).
#   ARDOUR_PAGE_CPU_KEEP=1 keeps the temporary folder (sessions, Ardour's output, screenshots) and prints it.
# Needs Ardour 7 installed by hand (Debian's ardour: ardour, ardour7-lua, /usr/lib/ardour7/ardour-vst3-scanner),
# Xvfb, openbox, xdotool, x11-utils (xwininfo, xprop, xmessage), imagemagick and python3. Everything runs under a
# temporary HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME, with a copy of the bundle found through VST3_PATH; nothing is
# written to the user's own Ardour configuration or ~/.vst3. Only figures taken in one run compare; the load
# average beside each line says how busy the machine was.
set -eEuo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bundle_arg="${1:-}"
seconds="${2:-10}"
rounds="${3:-1}"
say() { echo "ardour_page_cpu: $*" >&2; }
die() { say "$*"; exit 1; }
[ -n "$bundle_arg" ] || die "usage: bench/ardour_page_cpu.sh BUNDLE [SECONDS] [ROUNDS]"
[ -d "$bundle_arg" ] || die "no bundle at $bundle_arg"
[[ "$seconds" =~ ^[0-9]+$ && "$seconds" -gt 0 && "$rounds" =~ ^[0-9]+$ && "$rounds" -gt 0 ]] \
  || die "SECONDS and ROUNDS are whole numbers above 0"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
for tool in ardour ardour7-lua Xvfb openbox xdotool xwininfo xprop xmessage import convert compare python3; do
  command -v "$tool" >/dev/null || die "$tool is not installed (Ardour 7, Xvfb, openbox, xdotool, x11-utils, imagemagick)"
done
[ -x "$scanner" ] || die "$scanner is missing: install Ardour 7 (Debian's ardour package)"

tmp="$(mktemp -d /tmp/ardour_page_cpu.XXXXXX)"
xvfb="" wm="" ardour=""
declare -a page_pids=()

# Ends Ardour (and whatever of its page is left), then the window manager and the display.
stop_ardour() {
  [ -n "$ardour" ] || return 0
  local pid
  local -a left=($(descendants "$ardour"))
  kill -TERM "$ardour" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$ardour" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$ardour" 2>/dev/null || true
  wait "$ardour" 2>/dev/null || true
  for pid in "${left[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  ardour=""
}
cleanup() {
  stop_ardour
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ "${ARDOUR_PAGE_CPU_KEEP:-0}" = 1 ]; then say "kept $tmp"; else rm -rf "$tmp"; fi
}
trap cleanup EXIT
trap 'say "stopped: line $LINENO failed: $BASH_COMMAND"' ERR
trap 'exit 130' INT TERM

# Every process below PID, by walking the parent links once.
descendants() {
  ps -e -o pid=,ppid= | awk -v root="$1" '{ parent[$1] = $2 }
    END { found[root] = 1; do { more = 0; for (p in parent) if (!(p in found) && (parent[p] in found)) { found[p] = 1; more = 1 } } while (more)
          for (p in found) if (p != root) print p }'
}
# utime + stime of a process in clock ticks (the fields after the command name, which may hold spaces).
ticks() { local s; s="$(cat "/proc/$1/stat" 2>/dev/null)" || { echo -1; return; }; s="${s##*) }"; set -- $s; echo $(( ${12} + ${13} )); }
# Polls COMMAND every 0.2 s for up to SECONDS; false when it never succeeded.
wait_until() { local limit=$(( $1 * 5 )); shift; for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.2; done; return 1; }

# The bundle, found by Ardour through VST3_PATH, and a configuration that starts the Dummy backend at once.
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" VST3_PATH="$tmp/vst3"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/ardour7" "$XDG_CACHE_HOME" "$VST3_PATH"
cp -a "$bundle_arg" "$VST3_PATH/Tarnwell Reverb.vst3"
bundle="$VST3_PATH/Tarnwell Reverb.vst3"
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$bundle" >"$tmp/scan.log" 2>&1 || true
grep -q "Found Plugin: Tarnwell Reverb" "$tmp/scan.log" \
  || die "Ardour's scanner did not find the plug-in in $bundle_arg: $(tail -3 "$tmp/scan.log")"
touch "$XDG_CONFIG_HOME/ardour7/.a7"   # no first-run wizard
# Ardour's configuration, read as it starts: the Dummy backend with DEVICE as its inputs' generator.
write_config() {
  cat >"$XDG_CONFIG_HOME/ardour7/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="check-announcements" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="$1" input-device="" output-device="" sample-rate="48000" buffer-size="512" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
}

# One session per row, made once; each Ardour gets a fresh copy. The session opens the plug-in's editor on
# load (the window state Ardour itself saves for an editor left open), placed at the bottom left of the screen
# so that it covers none of Ardour's transport clocks.
make_session() {
  local row="$1" parameter="$2" monitor="${3:-}" out
  out="$(cd "$tmp" && ardour7-lua "$here/ardour_page_session.lua" "$tmp/sessions/$row" bench "$parameter" $monitor 2>&1)" \
    || die "making the $row session failed: $(tail -3 <<<"$out")"
  [ "$parameter" = - ] || grep -q '^LANE ' <<<"$out" || die "the $row session has no lane: $(tail -3 <<<"$out")"
  python3 - "$tmp/sessions/$row/bench.ardour" <<'EOF' || die "could not mark the $row session's editor as open"
import sys, xml.etree.ElementTree as ET
path = sys.argv[1]
tree = ET.parse(path)
root = tree.getroot()
for route in root.iter("Route"):
    for proc in route.iter("Processor"):
        if proc.get("type") == "vst3" and proc.get("name") == "Tarnwell Reverb":
            extra = root.find("Extra")
            if extra is None:
                extra = ET.SubElement(root, "Extra")
            ui = extra.find("UI")
            if ui is None:
                ui = ET.SubElement(extra, "UI")
            ET.SubElement(ui, "Window", {"name": "P-%s-%s" % (route.get("id"), proc.get("id")), "visible": "1",
                                         "x-off": "0", "y-off": "680", "x-size": "-1", "y-size": "-1",
                                         "custom-ui": "1"})
            tree.write(path, encoding="UTF-8", xml_declaration=True)
            sys.exit(0)
sys.exit("no Tarnwell Reverb insert in " + path)
EOF
}
rows="${ARDOUR_PAGE_CPU_ROWS:-rest decay azim noise}"
write_config Silence
for r in $rows; do
  case "$r" in
    rest) make_session rest - ;; decay) make_session decay Decay ;; azim) make_session azim Azimuth ;;
    noise) make_session noise - input
           # The session remembers the device it was made with; another would stop Ardour at a dialog.
           sed -i 's/"Silence"/"Pink Noise"/g' "$tmp/sessions/noise/bench.ardour" ;; *) die "no row named $r (rest, decay, azim, noise)" ;;
  esac
done

# One display and window manager for the run, on a display number nobody uses.
display=""
for n in $(seq 190 229); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=$n; break; }
done
[ -n "$display" ] || die "no free display number between :190 and :229"
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY=":$display"
wait_until 20 xprop -root >/dev/null 2>&1 || die "Xvfb did not start on :$display: $(tail -3 "$tmp/xvfb.log")"
openbox >"$tmp/openbox.log" 2>&1 &
wm=$!
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
wait_until 20 wm_ready || die "openbox did not start on :$display"

# Window lookups and screen checks.
editor_window() { { xdotool search --onlyvisible --name '^Audio 1: Tarnwell Reverb' 2>/dev/null || true; } | head -1; }
main_window() { { xdotool search --onlyvisible --name '^bench - Ardour' 2>/dev/null || true; } | head -1; }
has_main() { [ -n "$(main_window)" ]; }
editor_or_ended() { [ -n "$(editor_window)" ] || ! kill -0 "$ardour" 2>/dev/null; }
# "X Y W H" of a window's inside, and its map state.
geometry() { [ -n "$1" ] || die "no window to measure"; xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                                      /^ *Width/ { w = $NF } /^ *Height/ { h = $NF } END { print x, y, w, h }'; }
viewable() { [ -n "$1" ] && xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
shot() { import -window root "$tmp/$1.png" 2>>"$tmp/import.log" || die "no screenshot of :$display: $(tail -2 "$tmp/import.log")"; }
# Pixels that differ between two screenshots inside "X Y W H".
changed() {
  local x y w h out; read -r x y w h <<<"$3"
  out="$(compare -metric AE "$tmp/$1.png[${w}x${h}+${x}+${y}]" "$tmp/$2.png[${w}x${h}+${x}+${y}]" null: 2>&1 || true)"
  [[ "$out" =~ ^[0-9]+$ ]] || die "could not compare two screenshots: $out"
  echo "$out"
}
# The toolbar band of Ardour's main window (its clocks and mini-timeline; not the DSP figure in the menu bar).
toolbar_area() { local x y w h; read -r x y w h <<<"$(geometry "$1")"; echo "$x $(( y + 40 )) $w 70"; }

page_names='^(twv_webview|WebKitWebProces|WebKitNetworkPr)$'
page_processes() {
  local pid comm
  for pid in $(descendants "$ardour"); do
    comm="$(cat "/proc/$pid/comm" 2>/dev/null)" || continue
    [[ "$comm" =~ $page_names ]] && echo "$pid $comm"
  done
}
# Percent of one core over SECONDS for the page's processes (each and together) and Ardour, with the load.
measure() {
  local row="$1" view="$2" pid comm
  local -a pids=() names=() before=() after=()
  while read -r pid comm; do pids+=("$pid"); names+=("$comm"); done < <(page_processes)
  pids+=("$ardour"); names+=(ardour)
  for pid in "${pids[@]}"; do before+=("$(ticks "$pid")"); done
  local start end; start=$(date +%s%N)
  sleep "$seconds"
  for pid in "${pids[@]}"; do after+=("$(ticks "$pid")"); done
  end=$(date +%s%N)
  local hz; hz=$(getconf CLK_TCK)
  local i twv=0 web=0 net=0 own=0 d
  for i in "${!pids[@]}"; do
    [ "${before[$i]}" -ge 0 ] && [ "${after[$i]}" -ge 0 ] || continue
    d=$(( after[i] - before[i] ))
    case "${names[$i]}" in
      twv_webview) twv=$(( twv + d ));; WebKitWebProces) web=$(( web + d ));;
      WebKitNetworkPr) net=$(( net + d ));; ardour) own=$(( own + d ));;
    esac
  done
  awk -v row="$row" -v view="$view" -v twv="$twv" -v web="$web" -v net="$net" -v own="$own" -v hz="$hz" \
      -v ns="$(( end - start ))" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" -v n="$(( ${#pids[@]} - 1 ))" '
    function pc(t) { return 100 * t / hz / (ns / 1e9) }
    BEGIN { printf "%-6s %-7s page=%5.1f  (twv_webview=%.1f web=%.1f net=%.1f, %d processes)  ardour=%5.1f  load %s\n",
                   row, view, pc(twv + web + net), pc(twv), pc(web), pc(net), n, pc(own), load }'
}

# One Ardour: open the row's session, wait for the editor's page to settle, roll, check the screen, measure shown,
# close the editor with its title bar's close button, measure hidden, end Ardour.
row() {
  local row="$1" automated="$2" run="$tmp/run-$1-$3"
  cp -a "$tmp/sessions/$row" "$run"
  if [ "$row" = noise ]; then write_config "Pink Noise"; else write_config Silence; fi
  ardour -n -a "$run/bench.ardour" >"$tmp/ardour-$row-$3.log" 2>&1 &
  ardour=$!
  local editor main
  if ! wait_until 90 editor_or_ended || [ -z "$(editor_window)" ]; then
    shot "fail-$row-$3"; say "$row: the editor's window did not show within 90 s (see $tmp/ardour-$row-$3.log)"
    echo "$row   failed: no editor window"; stop_ardour; return
  fi
  wait_until 30 has_main || true
  editor="$(editor_window)"; main="$(main_window)"
  if [ -z "$main" ]; then echo "$row   failed: no Ardour main window"; stop_ardour; return; fi
  # Looked up again: the window can go and come back while Ardour starts, and xwininfo without an id would
  # wait for a click on the screen.
  if [ -z "$editor" ]; then echo "$row   failed: the editor's window went"; stop_ardour; return; fi
  xdotool mousemove 1915 1075   # the pointer rests where no window is, so no hover or tooltip changes the screen
  # The page has settled when two screenshots a second apart show the same editor (its loading bar has stopped).
  local settled=0 area; area="$(geometry "$editor")"
  shot a
  for _ in $(seq 60); do
    sleep 1; shot b
    if [ "$(changed a b "$area")" = 0 ]; then settled=$(( settled + 1 )); else settled=0; fi
    mv "$tmp/b.png" "$tmp/a.png"
    [ "$settled" -lt 2 ] || break
  done
  [ "$settled" -ge 2 ] || say "$row: the editor's page never held still for 2 s before the transport rolled"
  [ "$(wc -l < <(page_processes))" -ge 2 ] || { echo "$row   failed: no page processes under Ardour"; stop_ardour; return; }
  # Space on Ardour's main window rolls the transport; a second press only if the clocks stood still after the
  # first (a key that went to another window), since a press while rolling would stop it.
  local clocks knob attempt
  for attempt in 1 2; do
    timeout 10 xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
    xdotool key space
    sleep 2
    shot "roll1-$row-$3"; sleep 0.7; shot "roll2-$row-$3"; sleep 0.7; shot "roll3-$row-$3"
    clocks=$(( $(changed "roll1-$row-$3" "roll2-$row-$3" "$(toolbar_area "$main")") + $(changed "roll2-$row-$3" "roll3-$row-$3" "$(toolbar_area "$main")") ))
    [ "$clocks" -eq 0 ] || break
  done
  knob=$(( $(changed "roll1-$row-$3" "roll2-$row-$3" "$area") + $(changed "roll2-$row-$3" "roll3-$row-$3" "$area") ))
  echo "$row   screen: $clocks pixels of Ardour's toolbar and $knob of the editor changed in 1.4 s of play"
  if [ "$clocks" -eq 0 ]; then echo "$row   failed: the transport does not roll"; stop_ardour; return; fi
  if [ "$automated" = 1 ] && [ "$knob" -eq 0 ]; then echo "$row   failed: the editor's page does not follow the lane"; stop_ardour; return; fi
  measure "$row" shown
  [ "$row" != noise ] || { stop_ardour; return; }
  # Wholly covered by another program's window over the whole screen, the editor's window left mapped.
  xmessage -geometry 1920x1080+0+0 -bg black -fg black " " >/dev/null 2>&1 &
  local cover=$! covering=""
  covered_up() { covering="$(xdotool search --onlyvisible --class Xmessage 2>/dev/null | head -1)"; [ -n "$covering" ]; }
  if ! wait_until 10 covered_up; then echo "$row   failed: no covering window"; kill "$cover" 2>/dev/null; stop_ardour; return; fi
  sleep 1
  measure "$row" covered
  kill "$cover" 2>/dev/null || true; wait "$cover" 2>/dev/null || true
  sleep 2
  # The screen on another workspace: the window manager unmaps the editor's window with the rest.
  xdotool set_desktop 1
  if [ "$(xdotool get_desktop)" != 1 ]; then echo "$row   failed: no second workspace"; stop_ardour; return; fi
  sleep 1
  measure "$row" away
  xdotool set_desktop 0
  sleep 2
  viewable "$editor" || { echo "$row   failed: the editor's window did not come back"; stop_ardour; return; }
  # Close with the title bar's button (openbox's rightmost one): a host's close, which Ardour turns into a hide.
  local x y w h left right top bottom
  read -r x y w h <<<"$(geometry "$editor")"
  read -r left right top bottom <<<"$(xprop -id "$editor" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')"
  xdotool mousemove $(( x + w + right - 11 )) $(( y - top / 2 )) click 1
  xdotool mousemove 1915 1075
  if ! wait_until 10 eval '! viewable "$editor"'; then
    shot "fail-$row-$3"; echo "$row   failed: the editor's window did not close"; stop_ardour; return
  fi
  sleep 1
  shot "hidden1-$row-$3"; sleep 0.7; shot "hidden2-$row-$3"
  if [ "$(changed "hidden1-$row-$3" "hidden2-$row-$3" "$(toolbar_area "$main")")" -eq 0 ]; then
    echo "$row   failed: the transport stopped when the editor closed"; stop_ardour; return
  fi
  [ "$(wc -l < <(page_processes))" -ge 2 ] || echo "$row   note: the page's processes ended with the window"
  measure "$row" hidden
  stop_ardour
}

for round in $(seq "$rounds"); do
  echo "round $round of $bundle_arg (load $(cut -d' ' -f1-3 /proc/loadavg))"
  for r in $rows; do
    case "$r" in rest) row rest 0 "$round" ;; *) row "$r" 1 "$round" ;; esac
  done
done
