#!/usr/bin/python3
# What WebKitGTK itself costs for a page that changes ten times a second: one 80-pixel square turned and a
# number beside it rewritten, in a window of the editor's size, drawn on the CPU as the web view draws it.
# The page's processes (this one, WebKit's web and network processes) are read from /proc over the
# seconds given, in percent of one core, after a few seconds of settling.
#   webkit_floor.py idle|rotate|text [SECONDS]
# Needs a display and Debian's python3-gi and gir1.2-webkit2-4.0.
import os
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.0")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

SETTLE_MS = 4000
PAGE = """<html><body style="background:#333;margin:0">
<div id="square" style="position:absolute;left:100px;top:100px;width:80px;height:80px;background:#a60"></div>
<div id="number" style="position:absolute;left:100px;top:200px;color:white">25</div>
<script>
const mode = "%s";
let step = 0;
if (mode !== "idle")
  setInterval(() => {
    step = 1 - step;
    document.getElementById("square").style.transform = `rotate(${step * 0.25}turn)`;
    if (mode === "text") document.getElementById("number").textContent = String(25 + 50 * step);
  }, 100);
</script></body></html>"""


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def page_processes():
    """This process and its children, by pid: their command names."""
    found = {os.getpid(): "ui"}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = open(f"/proc/{entry}/stat").read()
        except OSError:
            continue  # gone between the listing and the read
        name, rest = stat.split("(", 1)[1].rsplit(")", 1)
        if int(rest.split()[1]) == os.getpid():
            found[int(entry)] = name
    return found


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else "rotate"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    if mode not in ("idle", "rotate", "text"):
        sys.exit("mode must be idle, rotate or text")
    window = Gtk.Window()
    window.set_default_size(1200, 322)
    settings = WebKit2.Settings()
    settings.set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
    view = WebKit2.WebView.new_with_settings(settings)
    window.add(view)
    window.show_all()
    view.load_html(PAGE % mode, "http://127.0.0.1/")

    def measure():
        processes = page_processes()
        before = {pid: cpu_seconds(pid) for pid in processes}
        start = time.monotonic()

        def report():
            elapsed = time.monotonic() - start
            shares = {}
            for pid, name in processes.items():
                try:
                    used = cpu_seconds(pid) - before[pid]
                except OSError:
                    continue
                shares[name] = shares.get(name, 0.0) + 100.0 * used / elapsed
            line = " ".join(f"{name}={share:.1f}" for name, share in sorted(shares.items()))
            print(f"FLOOR {mode} {line} total={sum(shares.values()):.1f}", flush=True)
            Gtk.main_quit()
            return False

        GLib.timeout_add(int(seconds * 1000), report)
        return False

    GLib.timeout_add(SETTLE_MS, measure)
    Gtk.main()


if __name__ == "__main__":
    main()
