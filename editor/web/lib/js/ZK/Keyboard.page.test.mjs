// What the product page tells the editor's web view program about the keyboard ("take" when a text field
// opens, "give" when its entry ends), in Chromium against the real editor: the program holds the keyboard
// for the page exactly between the two, and leaves it with the host otherwise.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { openPage } from "#page-session";
import { centreOf, takeWindowFocus } from "#page-controls";
import { WINDOW_CLOSED_EVENT } from "./Keyboard.js";

let session;
let page;
before(async () => {
  session = await openPage();
  page = session.page;
  // The web view program's message handler, as WebKit gives it to the page.
  await page.addInitScript(() => {
    window.__keyboardSaid = [];
    window.webkit = { messageHandlers: { keyboard: { postMessage: (word) => window.__keyboardSaid.push(word) } } };
  });
  await session.boot();
});
beforeEach(() => session.quiet());
after(() => session.close());

// Where the page at its default size has nothing that takes a click.
const EMPTY_SPOT = { x: 85, y: 180 };

// What the page said since the last call, once it has handled everything before: the focus's changes
// are read on a task after them, which a task queued now follows.
async function said() {
  await session.quiet();
  return page.evaluate(() => new Promise((resolve) => setTimeout(() => resolve(window.__keyboardSaid.splice(0)), 0)));
}

async function clickAt(where) {
  const { x, y } = typeof where === "string" ? await centreOf(page, where, "#svg") : where;
  await page.mouse.click(x, y);
}

const openDecayField = async () => {
  await page.locator("#decay").locator(".param").click({ button: "right" });
  await page.waitForFunction(() => document.getElementById("decay").shadowRoot.activeElement?.tagName === "INPUT", null, { timeout: 20000 });
};

// [how the entry of Decay's field ends, after "12" was typed]
const DECAY_ENTRY_ENDINGS = [
  ["Return", () => page.keyboard.press("Enter")],
  ["Escape", () => page.keyboard.press("Escape")],
  ["Tab", () => page.keyboard.press("Tab")],
  ["a click on an empty spot", () => clickAt(EMPTY_SPOT)],
  ["a click on another knob", () => clickAt("predelay")],
];

test("a knob's field takes the keyboard when a right-click opens it and gives it back however its entry ends", async () => {
  assert.equal(await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest("zk-rotary, button, zk-radio-group, zk-button") ?? null, EMPTY_SPOT), null,
    "the empty spot holds no control");
  for (const [ending, end] of DECAY_ENTRY_ENDINGS) {
    await openDecayField();
    assert.deepEqual(await said(), ["take"], `${ending}: opening`);
    await page.keyboard.type("12");
    await end();
    assert.deepEqual(await said(), ["give"], `${ending}: ending`);
  }
});

test("the window losing the keyboard and getting it back while a field is open tells nothing; the entry's end still gives it back", async () => {
  await openDecayField();
  assert.deepEqual(await said(), ["take"]);
  const focus = await takeWindowFocus(page);
  assert.deepEqual(await said(), [], "the window lost the keyboard");
  await focus.giveBack();
  assert.deepEqual(await said(), [], "the window got it back");
  await page.keyboard.press("Enter");
  assert.deepEqual(await said(), ["give"]);
});

// A second window takes the focus from the page's window and goes; then the window manager gives the
// page's window the focus back, which does not bring it to the front (the browser's own focus, switched
// on again, stands for it). The document keeps its focused element throughout.
async function focusAwayAndBack() {
  const devtools = await page.context().newCDPSession(page);
  await devtools.send("Emulation.setFocusEmulationEnabled", { enabled: false });
  const other = await page.context().newPage();
  await page.waitForFunction(() => !document.hasFocus(), null, { timeout: 20000 });
  await other.close();
  await devtools.send("Emulation.setFocusEmulationEnabled", { enabled: true });
  await page.waitForFunction(() => document.hasFocus(), null, { timeout: 20000 });
  await devtools.detach();
}

const pressInside = async (selector) => {
  const { x, y, width, height } = await page.locator(selector).boundingBox();
  await page.mouse.click(x + width / 2, y + height / 2);
};

// [what happens while Decay's field is open, before a press inside it]
const BEFORE_A_PRESS_IN_THE_FIELD = [
  ["nothing", async () => {}],
  ["the window loses the focus to a second window and gets it back", focusAwayAndBack],
];

// The window manager and the host move the keyboard on a press (the host's own window gets it), and the
// page cannot see that: a press inside the open field asks for the keyboard again, whatever the window
// went through before. The field stays open and takes what is typed next.
test("a press inside an open field asks for the keyboard again", async () => {
  for (const [before, happen] of BEFORE_A_PRESS_IN_THE_FIELD) {
    await openDecayField();
    assert.deepEqual(await said(), ["take"], `${before}: opening`);
    await happen();
    assert.deepEqual(await said(), [], `${before}: before the press`);
    await pressInside("#decay value input");
    assert.deepEqual(await said(), ["take"], `${before}: the press`);
    await page.keyboard.press("Control+A");
    await page.keyboard.type("12");
    await page.keyboard.press("Enter");
    assert.deepEqual(await said(), ["give"], `${before}: ending`);
    const decay = Number(await page.evaluate(() => document.getElementById("decay").value));
    assert.ok(Math.abs(decay - 12) < 1e-3, `${before}: the typed value, not ${decay}`);
  }
});

// The web view program's word that the window was closed, as it says it while the page wants the keyboard.
const windowClosed = () => page.evaluate((name) => window.dispatchEvent(new Event(name)), WINDOW_CLOSED_EVENT);

// [how the entry of Decay's field ends: by Escape, by the window closed; the text typed; whether Return
// was pressed first, which refuses the text and marks it]
const ENDED_AS_BY_ESCAPE = [
  ["Escape", () => page.keyboard.press("Escape"), "12", false],
  ["the window closed", windowClosed, "12", false],
  ["the window closed after a refused text", windowClosed, "abc", true],
];

// A host that closes a plug-in's window by hiding it shows the same page when it opens it again: a field
// left open would look ready for typing while its keys went to the host. Closing ends the entry as Escape
// does: the field closes, its refusal's mark goes, Decay keeps its value, and the keyboard is given back.
test("the window closed with a knob's field open ends the entry as Escape does", async () => {
  const state = () => page.locator("#decay").evaluate((knob) => ({
    open: knob.shadowRoot.querySelector(".param.editable") !== null,
    marked: knob.shadowRoot.querySelector(".param.refused") !== null,
    value: knob.value,
  }));
  for (const [ending, end, text, refused] of ENDED_AS_BY_ESCAPE) {
    const before = (await state()).value;
    await openDecayField();
    assert.deepEqual(await said(), ["take"], `${ending}: opening`);
    await page.keyboard.type(text);
    if (refused) {
      await page.keyboard.press("Enter");
      assert.equal((await state()).marked, true, `${ending}: the refusal`);
    }
    await end();
    assert.deepEqual(await said(), ["give"], `${ending}: ending`);
    assert.deepEqual(await state(), { open: false, marked: false, value: before }, ending);
  }
  await windowClosed();
  assert.deepEqual(await said(), [], "the window closed with no field open");
});

// A right-click on the knob whose field is open: the field stays open, and the page asks again.
test("a right-click on the knob of an open field opens it again and asks for the keyboard again", async () => {
  await openDecayField();
  assert.deepEqual(await said(), ["take"]);
  await page.locator("#decay").locator(".param").click({ button: "right" });
  assert.deepEqual(await said(), ["take"]);
  await page.keyboard.press("Escape");
  assert.deepEqual(await said(), ["give"]);
});

// [what a plain click in the page presses]
const PLAIN_CLICKS = [
  ["a knob", () => clickAt("decay")],
  ["an empty spot", () => clickAt(EMPTY_SPOT)],
  ["the header's program name", () => page.click("zk-header current")],
  ["the header's program name again", () => page.click("zk-header current")],
  ["the About button", () => page.click("zk-header .zk_open_about")],
  ["the About box's close mark", () => page.click("zk-dialog .closer")],
];

test("a plain click in the page leaves the keyboard with the host", async () => {
  for (const [what, click] of PLAIN_CLICKS) {
    await click();
    assert.deepEqual(await said(), [], what);
  }
});

const openSaveAs = async () => {
  await page.hover("zk-header .save");
  await page.click("zk-header .save li:nth-child(2)");
  await page.waitForFunction(() => document.activeElement?.id === "dialog_input", null, { timeout: 20000 });
};

// [how the save-as dialog closes]
const SAVE_AS_ENDINGS = [
  ["its Cancel button", () => page.click("zk-dialog button.cancel")],
  ["its close mark", () => page.click("zk-dialog .closer")],
  ["a press on the dim background", () => page.mouse.click(5, 300)],
];

// A press in the open dialog (its field, its text) leaves the focus in the field and asks for the
// keyboard again; what is typed then is the name.
test("a press inside the save-as dialog asks for the keyboard again and keeps its name field's focus", async () => {
  await openSaveAs();
  assert.deepEqual(await said(), ["take"]);
  for (const where of ["#dialog_input", "zk-dialog .text"]) {
    await pressInside(where);
    assert.deepEqual(await said(), ["take"], where);
    assert.equal(await page.evaluate(() => document.activeElement?.id), "dialog_input", where);
  }
  await page.keyboard.press("Control+A");
  await page.keyboard.type("Hall 78");
  assert.equal(await page.locator("#dialog_input").inputValue(), "Hall 78");
  await page.click("zk-dialog button.cancel");
  assert.deepEqual(await said(), ["give"]);
});

test("the save-as dialog's name field holds the keyboard while the dialog is open", async () => {
  for (const [ending, close] of SAVE_AS_ENDINGS) {
    await openSaveAs();
    assert.deepEqual(await said(), ["take"], `${ending}: opening`);
    await close();
    await page.waitForFunction(() => !document.querySelector("zk-dialog .container.visible"), null, { timeout: 20000 });
    assert.deepEqual(await said(), ["give"], `${ending}: closing`);
  }
});
