// The page's boot in Chromium against the real plug-in and editor bridge.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, beforeEach, test } from "node:test";
import { openPage } from "#page-session";

// The product's parameters in registration order, as the plug-in names them.
const PARAMETER_NAMES = ["Sphere", "Azimuth", "Elevation", "Width", "Decay", "Amount", "Volume", "Contour",
  "Style", "Size", "Predelay", "Highcut", "Lowcut", "Mid-freq", "Mid-gain", "Mod"];

// The host parameters, read from the patch's own parameter table: a parameter whose name carries one of
// the tags "_debug", "_free", "_lite" or "_pro" stays inside the patch; any other tag ("_Std") is cut.
const HOST_PARAMETERS = JSON.parse(
  readFileSync(new URL("../../patch/top/presets/patcher_description.json", import.meta.url), "utf8"),
).parameters
  .map(({ name }) => name)
  .filter((name) => !/_(debug|free|lite|pro)$/i.test(name))
  .map((name) => name.replace(/_[^_]+$/, ""));
// Host parameters the page deliberately shows no control for: the host's own bypass switch serves.
const WITHOUT_CONTROL = ["Bypass"];

let session;
before(async () => {
  session = await openPage({ log: true });
  await session.boot();
});
beforeEach(() => session.quiet());
after(async () => {
  assert.equal(await session.close(), 0, "the page host ends cleanly");
});

// Waits until the page has posted a call to `name`; returns the timeline.
async function timelineWithCall(name) {
  await session.page.waitForFunction((n) => window.__twvTimeline.some((e) => e.what === "call" && e.name === n), name, { timeout: 20000 });
  return session.timeline();
}

test("the page asks for its parameters' state first, then checks for updates, and sends its state after the reply", async () => {
  const timeline = await timelineWithCall("setState");
  const calls = timeline.filter((e) => e.what === "call");
  assert.deepEqual(calls.slice(0, 3).map(({ name, params }) => [name, params]), [
    ["getPluginState", PARAMETER_NAMES],
    ["checkForUpdate", []],
    ["setState", [null]],
  ], session.describe());
  const reply = timeline.findIndex((e) => e.what === "complete" && e.resultId === calls[0].resultId);
  const setState = timeline.findIndex((e) => e.what === "call" && e.name === "setState");
  assert.ok(reply !== -1 && reply < setState, "setState follows the state reply");
});

test("every host parameter has a control on the page, except those named as deliberately without one", async () => {
  const timeline = await timelineWithCall("getPluginState");
  const registered = timeline.find((e) => e.what === "call" && e.name === "getPluginState").params;
  const expected = HOST_PARAMETERS.filter((name) => !WITHOUT_CONTROL.includes(name));
  assert.deepEqual([...registered].sort(), [...expected].sort());
  assert.ok(WITHOUT_CONTROL.every((name) => HOST_PARAMETERS.includes(name)), "each exception is a host parameter");
});

test("the body carries \"win\" before the reply, and the main container shows only once the reply is applied", async () => {
  const timeline = await session.timeline();
  const at = (predicate) => timeline.findIndex(predicate);
  const reply = at((e) => e.what === "complete" && e.resultId === 0);
  const win = at((e) => e.what === "class" && e.name === "body.win");
  const shown = at((e) => e.what === "class" && e.name === "#zk_container shown");
  assert.ok(win !== -1 && win < reply, `"win" before the reply: ${JSON.stringify(timeline.slice(0, 8))}`);
  assert.ok(shown > reply, "container shown after the reply");
});

test("the title and the About item show the product name", async () => {
  const { page } = session;
  assert.equal(await page.title(), "Tarnwell Reverb");
  assert.equal(await page.textContent(".zk_open_about"), "About Tarnwell Reverb");
});

test("the framework's style sheet, images and font reach the page", async () => {
  const { page } = session;
  const loaded = await page.evaluate(async () => {
    const probe = (src) => new Promise((resolve) => {
      const image = new Image();
      image.onload = () => resolve(image.naturalWidth > 0);
      image.onerror = () => resolve(false);
      image.src = src;
    });
    const images = ["verrin", "logo", "previous", "next", "save", "reload", "folder", "copy", "trash"].map((n) => `/lib/img/${n}.svg`)
      .concat(["/lib/img/led.png", "/lib/img/win-rotary.png", "/lib/img/win-rotary-small.png"]);
    const missing = [];
    for (const src of images) if (!(await probe(src))) missing.push(src);
    const fonts = await document.fonts.load('500 16px "Coolvetica"');
    return {
      missing,
      coolvetica: fonts.length > 0 && fonts.every((face) => face.status === "loaded"),
      hiddenIsHidden: getComputedStyle(document.getElementById("contextmenu")).visibility === "hidden",
    };
  });
  assert.deepEqual(loaded, { missing: [], coolvetica: true, hiddenIsHidden: true });
});

test("a native call with an empty name resolves with null and posts nothing", async () => {
  const { page } = session;
  const since = await session.quiet();
  const result = await page.evaluate(async () => (await import("/lib/js/ZK/utils.js")).callNativeFunction(""));
  assert.equal(result, null);
  await session.quiet();
  assert.deepEqual((await session.timeline()).slice(since).filter((e) => e.what === "call"), []);
  assert.ok(session.consoleLines.some((line) => line === 'error: Couldn\'t access ""'), session.describe());
});

test("the page's uncaught errors, unhandled rejections and console errors reach the plug-in's log", async () => {
  const { page } = session;
  const before = session.loggedErrors().length;
  await page.evaluate(() => {
    setTimeout(() => {
      throw new TypeError("probe <thrown>");
    });
    Promise.reject(new RangeError("probe rejected"));
    console.error("probe logged", { at: 1 });
  });
  const wanted = [
    /^Uncaught TypeError: probe <thrown>( \(.*\))?$/,
    /^Unhandled rejection: RangeError: probe rejected$/,
    /^probe logged \{"at":1\}$/,
  ];
  const end = Date.now() + 10000;
  let logged;
  do {
    await page.waitForTimeout(100);
    logged = session.loggedErrors().slice(before);
  } while (logged.length < wanted.length && Date.now() < end);
  assert.equal(logged.length, wanted.length, JSON.stringify(logged));
  for (const pattern of wanted) assert.ok(logged.some((m) => pattern.test(m)), `${pattern} in ${JSON.stringify(logged)}`);
});

test("a reload boots the page again from its first call", async () => {
  await session.boot();
  const timeline = await timelineWithCall("setState");
  assert.deepEqual(timeline.filter((e) => e.what === "call").slice(0, 2).map((e) => e.name), ["getPluginState", "checkForUpdate"]);
});
