// Edits on the product page in Chromium reach the real plug-in's host as gestures: the page sends the
// begin, the values and the end for the edited parameter, in that order, and a host of the plug-in
// hears the same.
import assert from "node:assert/strict";
import { test } from "node:test";
import { useBootedPage } from "#page-session";
import { centreOf, drag } from "#page-controls";

const booted = useBootedPage(["Decay", "Sphere", "Mod"]);
const { index } = booted;

const EDIT_CALLS = new Set(["beginParamGesture", "setParamValue", "endParamGesture"]);

// The page's gesture and value calls after `since` (a timeline length), as [name, ...params].
async function editCalls(since) {
  const timeline = await booted.session.timeline();
  return timeline.slice(since).filter((e) => e.what === "call" && EDIT_CALLS.has(e.name)).map((e) => [e.name, ...e.params]);
}

// Waits until every call of `name` the page made after `since` has its completion back, and there is
// at least one: the plug-in has run it then, after every call the page made before it.
async function waitForCompletedCall(name, since) {
  await booted.page
    .waitForFunction(
      ([call, from]) => {
        const timeline = window.__twvTimeline.slice(from);
        const calls = timeline.filter((e) => e.what === "call" && e.name === call);
        return calls.length > 0 && calls.every((c) => timeline.some((e) => e.what === "complete" && e.resultId === c.resultId));
      },
      [name, since],
      { timeout: 20000 },
    )
    .catch((error) => {
      throw new Error(`waited 20 s for the plug-in to complete "${name}": ${error.message}\n${booted.session.describe()}`);
    });
}

// The host moves a parameter and waits until the page shows it, so that the edit changes something.
async function hostSets(name, id, value) {
  await booted.session.setParameter(index[name], value);
  await booted.page.waitForFunction(([i, v]) => Math.abs(Number(document.getElementById(i).value) - v) < 1e-3, [id, value], { timeout: 20000 });
}

// A value of the knob away from its default, so that a reset changes it: the middle or a quarter of the
// range, which the host's normalised float holds exactly, so that the presses before a double click
// send nothing.
const awayFromDefault = () =>
  booted.page.locator("#decay").evaluate((knob) =>
    [0.5, 0.25, 0.75].map((f) => knob.min + f * (knob.max - knob.min)).find((v) => Math.abs(v - knob.default) > 1));

const cases = [
  ["a drag", "Decay", "decay", 50, async () => drag(booted.page, await centreOf(booted.page, "decay", "#svg"), [[0, -10], [0, -10], [0, -10]])],
  ["a double click that resets", "Decay", "decay", awayFromDefault, async () => {
    const { x, y } = await centreOf(booted.page, "decay", "#svg");
    await booted.page.mouse.dblclick(x, y);
  }],
  ["an Alt-click that resets", "Decay", "decay", awayFromDefault, async () => drag(booted.page, await centreOf(booted.page, "decay", "#svg"), [], { modifiers: ["Alt"] })],
  ["a typed value", "Decay", "decay", 50, async () => {
    await booted.page.locator("#decay").locator(".param").click({ button: "right" });
    await booted.page.keyboard.type("12");
    await booted.page.keyboard.press("Enter");
  }],
  ["a click on a radio button", "Sphere", "sphere", 2, async () => {
    const { x, y } = await centreOf(booted.page, "sphere", "label");
    await booted.page.mouse.click(x, y);
  }],
  ["a click on the switch", "Mod", "modulation", 0, async () => {
    const { x, y } = await centreOf(booted.page, "modulation", ".param");
    await booted.page.mouse.click(x, y);
  }],
];

for (const [what, name, id, start, edit] of cases) {
  test(`${what} reaches the host as begin, values and end of its parameter`, async () => {
    await hostSets(name, id, typeof start === "function" ? await start() : start);
    await booted.session.hostEdits(); // the host's own change is not the page's
    const since = (await booted.session.timeline()).length;
    await edit();
    await waitForCompletedCall("endParamGesture", since);

    const i = index[name];
    const calls = await editCalls(since);
    const values = calls.slice(1, -1);
    assert.deepEqual(calls[0], ["beginParamGesture", i], JSON.stringify(calls));
    assert.deepEqual(calls.at(-1), ["endParamGesture", i], JSON.stringify(calls));
    assert.ok(values.length >= 1 && values.every(([call, at]) => call === "setParamValue" && at === i), JSON.stringify(calls));
    assert.deepEqual(await booted.session.hostEdits(), [`begin:${i}`, ...values.map(() => `value:${i}`), `end:${i}`]);
  });
}

test("a page reloaded in the middle of a drag leaves no gesture open in the host", async () => {
  await hostSets("Decay", "decay", 50);
  await booted.session.hostEdits();
  const since = (await booted.session.timeline()).length;
  const { x, y } = await centreOf(booted.page, "decay", "#svg");
  await booted.page.mouse.move(x, y);
  await booted.page.mouse.down();
  await booted.page.mouse.move(x, y - 20);
  await waitForCompletedCall("setParamValue", since);
  const i = index.Decay;
  const heard = await booted.session.hostEdits();
  assert.deepEqual([heard[0], heard.at(-1)], [`begin:${i}`, `value:${i}`], heard.join(" "));

  // The new page has its state once the plug-in has answered its first call.
  await booted.page.reload();
  await booted.page.waitForSelector("#zk_container:not(.hidden)", { state: "attached", timeout: 20000 });
  await booted.page.mouse.up();
  assert.deepEqual(await booted.session.hostEdits(), [`end:${i}`]);
});

// [control, how the user changes it, Default's value]: each control shows its own edit at once, before
// the plug-in's echo.
const SELF_EDITS = [
  ["style", (page) => page.locator("#style").locator("graduation button").nth(1).click(), 0],
  ["sphere", (page) => page.locator("#sphere").locator("label").nth(3).click(), 1],
  ["modulation", async (page) => {
    const { x, y } = await centreOf(page, "modulation", ".param");
    await page.mouse.click(x, y);
  }, 1],
];

test("controls edited while the host's audio stands still show the program's values when it is reloaded", async () => {
  const { page, session } = booted;
  const plugin = (fn, arg) => page.evaluate(fn, arg);
  await plugin(() => document.querySelector("zk-layout").plugin.loadProgram({ type: 0, index: 0, force: true }));
  await session.quiet();
  await session.command("pause", /^PAUSED$/m);
  try {
    const since = (await session.timeline()).length;
    for (const [id, edit] of SELF_EDITS) {
      await edit(page);
      await page.waitForFunction(([i, v]) => Number(document.getElementById(i).value) !== v,
        [id, SELF_EDITS.find(([other]) => other === id)[2]], { timeout: 20000 });
    }
    await waitForCompletedCall("setParamValue", since);
    // While nothing is processed the page's own values stand (the host's side holds them), and the
    // program is marked.
    await page.waitForSelector("zk-header.modified button.reload", { state: "visible", timeout: 20000 });
    const reloaded = (await session.timeline()).length;
    await page.click("zk-header button.reload");
    await waitForCompletedCall("loadPluginProgram", reloaded);
    await waitForCompletedCall("setParamValue", reloaded);
    // The page's feed may still carry the echo of an edit made just before the reload: it settles on the
    // program's values within a few frames, and a control stuck on its own edit never does.
    const ids = SELF_EDITS.map(([id]) => id);
    const expected = SELF_EDITS.map(([, , value]) => value);
    const read = () => plugin((list) => list.map((i) => Number(document.getElementById(i).value)), ids);
    await page.waitForFunction(([list, want]) => list.every((i, k) => Number(document.getElementById(i).value) === want[k]),
      [ids, expected], { timeout: 5000 }).catch(() => {});
    assert.deepEqual(await read(), expected);
  } finally {
    await session.command("play", /^PLAYING$/m);
  }
  await session.quiet();
  for (const [id, , value] of SELF_EDITS) {
    const name = await plugin((i) => document.querySelector("zk-layout").plugin.getParameter(i).name, id);
    const hostIndex = await session.parameterIndex(name);
    assert.equal(await session.parameterValue(hostIndex), value, name);
    assert.equal(Number(await plugin((i) => document.getElementById(i).value, id)), value, id);
  }
});
