// The product's page in the plug-in's own editor window (JUCE's web browser component on WebKitGTK),
// opened by the test host like a DAW under a virtual X server: the page must load without console
// errors or missing files, and the window's screenshot, kept as the test's artefact, must show more
// than one colour.
// Usage: node editorWindow.test.mjs <twv_testhost> <VST3 bundle> <screenshot.png>
import { spawnSync } from "node:child_process";
import { pngColours } from "./pngColours.mjs";
import assert from "node:assert/strict";

const [testhost, bundle, screenshot] = process.argv.slice(2);
assert.ok(testhost && bundle && screenshot, "usage: node editorWindow.test.mjs <twv_testhost> <bundle> <png>");

const run = spawnSync(
  "xvfb-run",
  ["-a", "-s", "-screen 0 1400x500x24", testhost, "editor", bundle, "--screenshot", screenshot, "--timeout", "40"],
  { encoding: "utf8", timeout: 80000 },
);
const said = `${run.stdout}\n${run.stderr}`;
assert.equal(run.status, 0, `the editor did not load its page:\n${said}`);
assert.match(run.stdout, /^LOADED$/m, said);
assert.deepEqual(run.stdout.split("\n").filter((line) => /^(CONSOLE|MISSING) /.test(line)), [], said);

const colours = pngColours(screenshot);
assert.ok(colours > 50, `the editor window shows only ${colours} colours`);
console.log(`ok - the editor window loaded the page; its screenshot shows ${colours} colours`);
