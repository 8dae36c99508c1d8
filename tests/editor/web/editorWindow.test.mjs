// The product's page in the plug-in's own editor window (JUCE's web browser component on WebKitGTK),
// opened by the test host like a DAW under a virtual X server, closed and opened again: the page must
// load without console errors (the page sends its errors to the plug-in's log) or missing files, the
// window's first frame (taken half a second after the plug-in's window is mapped, the plug-in's message loop
// held meanwhile so that it has not painted: what the X server shows of it by itself) must be the page's
// background without a black pixel, and the window's screenshot, kept
// as the test's artefact, must show the drawn page (a blank or one-colour window has a handful of
// colours at most).
// Usage: node editorWindow.test.mjs <twv_testhost> <VST3 bundle> <screenshot.png>
import { spawnSync } from "node:child_process";
import { rmSync } from "node:fs";
import { commonestColour, pngColours, readPng } from "./pngColours.mjs";
import assert from "node:assert/strict";

const [testhost, bundle, screenshot] = process.argv.slice(2);
const firstFrame = screenshot?.replace(/\.png$/, "-first-frame.png");
assert.ok(testhost && bundle && screenshot, "usage: node editorWindow.test.mjs <twv_testhost> <bundle> <png>");

// xvfb-run -a picks a free display by its lock files, so two starting at the same moment (other tests,
// other builds on the machine) may pick the same one and the later fails: that run is repeated.
function runEditor() {
  return spawnSync(
    "xvfb-run",
    ["-a", "-s", "-screen 0 1400x500x24", testhost, "editor", bundle, "--reopen", "--screenshot", screenshot,
      "--first-frame", firstFrame, "--first-frame-hold", "500", "--timeout", "60"],
    { encoding: "utf8", timeout: 240000 },
  );
}
// Screenshots left by an earlier run prove nothing.
rmSync(screenshot, { force: true });
rmSync(firstFrame, { force: true });
let run = runEditor();
for (let attempt = 1; attempt < 3 && /Xvfb failed to start/.test(run.stderr ?? ""); ++attempt) run = runEditor();
const said = `${run.stdout}\n${run.stderr}`;
assert.equal(run.status, 0, `the editor did not load its page:\n${said}`);
assert.equal(run.stdout.match(/^LOADED$/gm)?.length, 2, said); // opened, closed and opened again
assert.match(run.stdout, /^SCREENSHOT /m, said);
assert.deepEqual(run.stdout.split("\n").filter((line) => /^(CONSOLE|MISSING) /.test(line)), [], said);

// The first frame, taken before the plug-in's first paint, is one colour: the one of the page's header bar,
// which has the page's background colour.
assert.match(run.stdout, /^FIRST FRAME \//m, `no first frame taken before the page loaded:\n${said}`);
const first = commonestColour(firstFrame);
const header = commonestColour(screenshot, { top: 0, bottom: 32 });
assert.ok(first.share > 0.99, `the first frame is not one colour: ${JSON.stringify(first)}`);
assert.deepEqual(first.rgb, header.rgb, "the first frame has the page's background colour");
assert.notDeepEqual(first.rgb, [0, 0, 0], "the page's background is not black");
const { width, height, channels, data } = readPng(firstFrame);
let black = 0;
for (let p = 0; p < width * height; ++p)
  if (data[p * channels] === 0 && data[p * channels + 1] === 0 && data[p * channels + 2] === 0) black += 1;
assert.equal(black, 0, `the first frame has ${black} black pixels of ${width * height}`);

const colours = pngColours(screenshot);
assert.ok(colours > 50, `the editor window shows only ${colours} colours`);
console.log(`ok - the editor window loaded the page; its screenshot shows ${colours} colours`);
