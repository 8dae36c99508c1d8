// The knob on the product page in Chromium, bound to the real plug-in's parameters.
import assert from "node:assert/strict";
import { test } from "node:test";
import { useBootedPage } from "#page-session";
import { centreOf, drag, parameterCalls, takeWindowFocus, waitForParameter } from "#page-controls";

const booted = useBootedPage(["Decay", "Azimuth", "Volume", "Predelay", "Mid-freq"]);
const { index } = booted;

// The host moves the parameter, and the booted.page's knob follows.
async function hostSets(name, id, value) {
  await booted.session.setParameter(index[name], value);
  await booted.page.waitForFunction(([i, v]) => Math.abs(document.getElementById(i).value - v) < 1e-3, [id, value], { timeout: 20000 });
}

const valueText = (id) => booted.page.locator(`#${id}`).locator("value div").textContent();

test("dragging Decay up 72 px from 50 sets 75 in the plug-in; without Shift", async () => {
  await hostSets("Decay", "decay", 50);
  const since = await booted.session.quiet();
  await drag(booted.page, await centreOf(booted.page, "decay", "#svg"), [[0, -36], [0, -36]]);
  assert.ok(Math.abs((await waitForParameter(booted.session, index.Decay, 75, 1e-4)) - 75) < 1e-4, booted.session.describe());
  await booted.session.quiet();
  const sent = await parameterCalls(booted.session, since);
  assert.ok(sent.length >= 1 && sent.every(([i]) => i === index.Decay));
  assert.ok(Math.abs(sent.at(-1)[1] - 75) < 1e-4);
});

test("a full-turn knob dragged up past 180 wraps round to -176.0004", async () => {
  await hostSets("Azimuth", "azimuth", 180);
  await drag(booted.page, await centreOf(booted.page, "azimuth", "#svg"), [[0, -4]]);
  const value = await waitForParameter(booted.session, index.Azimuth, -176.0004, 2e-4);
  assert.ok(Math.abs(value - -176.0004) < 2e-4, `Azimuth is ${value}`);
});

test("a press and release without a move sends nothing", async () => {
  const since = await booted.session.quiet();
  await drag(booted.page, await centreOf(booted.page, "decay", "#svg"), []);
  // The knob acknowledges the release with its "change".
  await booted.session.waitFor("change", "decay", since);
  await booted.session.quiet();
  assert.deepEqual(await parameterCalls(booted.session, since), []);
});

// [Predelay before (one the knob holds exactly: a quarter or all of its square-law range), the key that
// starts the typing, text typed, Predelay after or null when the text is refused]. The field opens with
// the value selected: Backspace clears it, End types after it (as a host that takes the keys until the
// field is clicked leaves it).
const TYPED_INTO_PREDELAY = [
  [125, "Backspace", "123.4", 123.4],
  [125, "Backspace", "123.4 ms", 123.4],
  [125, "Backspace", "1,5", 1.5],
  [125, "Backspace", "500 MS", 500],
  [125, "Backspace", "1,500", null],
  [125, "Backspace", "1.500,5", null],
  [125, "Backspace", "500.0123.4", null],
  [500, "End", "123.4", null],
  [125, "Backspace", "abc", null],
  [125, "Backspace", "", null],
  [125, "Backspace", "-", null],
  [125, "Backspace", "1e9", null],
  [125, "Backspace", "-5", null],
];

test("a typed value is taken when it reads as one number in range, with or without its unit; other text is refused visibly and changes nothing", async () => {
  const { page, session } = booted;
  const shadow = (fn, ...args) => page.locator("#predelay").evaluate(fn, ...args);
  for (const [start, key, text, expected] of TYPED_INTO_PREDELAY) {
    const what = `${JSON.stringify(text)} typed after ${key} on ${start}`;
    await hostSets("Predelay", "predelay", start);
    const before = await session.parameterValue(index.Predelay);
    const since = await session.quiet();
    await page.locator("#predelay").locator(".param").click({ button: "right" });
    await page.keyboard.press(key);
    await page.keyboard.type(text);
    await page.keyboard.press("Enter");
    if (expected !== null) {
      const value = await waitForParameter(session, index.Predelay, expected, 0.01);
      assert.ok(Math.abs(value - expected) < 0.01, `${what}: Predelay is ${value}`);
      continue;
    }
    // Refused: the field stays open on the text, drawn in red, and the value is what it was.
    await page.waitForFunction(() => document.getElementById("predelay").shadowRoot.querySelector(".param.refused"), null, { timeout: 20000 })
      .catch(() => assert.fail(`${what}: the field shows no refusal`));
    const field = await shadow((knob) => {
      const input = knob.shadowRoot.querySelector("value input");
      return { text: input.value, shown: getComputedStyle(input).display !== "none", colour: getComputedStyle(input).color };
    });
    assert.deepEqual(field, { text: key === "End" ? `${start.toFixed(1)}${text}` : text, shown: true, colour: "rgb(235, 25, 4)" }, what);
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.getElementById("predelay").shadowRoot.querySelector(".param.editable"), null, { timeout: 20000 });
    // Escape ends the entry with its mark: the knob's read-out is not left red.
    assert.equal(await shadow((knob) => knob.shadowRoot.querySelector(".param.refused") !== null), false, `${what}: marked after Escape`);
    await session.quiet();
    assert.deepEqual(await parameterCalls(session, since), [], what);
    assert.equal(await session.parameterValue(index.Predelay), before, what);
  }
});

test("a value from the host shows in the knob's text with its sign and unit", async () => {
  for (const [value, text] of [[-0.4, "-0.4 dB"], [-0.04, "0.0 dB"], [12, "12.0 dB"]]) {
    await hostSets("Volume", "volume", value);
    await booted.page.waitForFunction(([t]) => document.getElementById("volume").shadowRoot.querySelector("value div").textContent === t, [text], { timeout: 20000 })
      .catch(() => {});
    assert.equal(await valueText("volume"), text);
  }
});

// [value from the host, the text the knob's field opens with]: values the knob's rounded angle does not
// hold exactly (it reads back 2549.94 for 2550, 8000.05 for 8000), shown to the field's tenth.
const MID_FREQ_FIELD = [
  [2550, "2550.0"],
  [8000, "8000.0"],
];

test("a value from the host opens the knob's field rounded to its precision", async () => {
  const { page } = booted;
  const field = () => page.locator("#midfreq").evaluate((knob) => knob.shadowRoot.querySelector("value input").value);
  for (const [value, text] of MID_FREQ_FIELD) {
    await booted.session.setParameter(index["Mid-freq"], value);
    await page.waitForFunction(([v]) => Math.abs(document.getElementById("midfreq").value - v) < 0.1, [value], { timeout: 20000 });
    await page.locator("#midfreq").locator(".param").click({ button: "right" });
    await page.waitForFunction(() => document.getElementById("midfreq").shadowRoot.querySelector("value input").value !== "", null, { timeout: 20000 });
    const shown = await field();
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.getElementById("midfreq").shadowRoot.querySelector(".param.editable"), null, { timeout: 20000 });
    assert.equal(shown, text, `Mid-freq at ${value}`);
  }
});

// [what happens while Decay's field is open, whether the field is open after it]. The window losing the
// keyboard (the host or the window manager taking it, which a window manager that focuses on click does
// right after the right-click) leaves the field its document's focus; a click elsewhere in the page moves
// the focus and ends the entry.
const WHILE_DECAY_IS_TYPED = [
  ["the window loses the keyboard and gets it back", async (page) => {
    const focus = await takeWindowFocus(page);
    await focus.giveBack();
  }, true],
  ["a click on an empty spot of the page", (page) => page.mouse.click(EMPTY_SPOT.x, EMPTY_SPOT.y), false],
  ["a click on another knob", async (page) => {
    const { x, y } = await centreOf(page, "predelay", "#svg");
    await page.mouse.click(x, y);
  }, false],
];
// Where the page at its default size has nothing that takes a click.
const EMPTY_SPOT = { x: 85, y: 180 };

test("a knob's field stays open while the window loses the keyboard and gets it back, and closes on a click elsewhere in the page", async () => {
  const { page, session } = booted;
  const open = () => page.locator("#decay").evaluate((knob) => knob.shadowRoot.querySelector(".param.editable") !== null);
  assert.equal(await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest("zk-rotary, button, zk-radio-group, zk-button") ?? null, EMPTY_SPOT), null,
    "the empty spot holds no control");
  for (const [what, meanwhile, stays] of WHILE_DECAY_IS_TYPED) {
    await hostSets("Decay", "decay", 50);
    const since = await session.quiet();
    await page.locator("#decay").locator(".param").click({ button: "right" });
    await page.waitForFunction(() => document.getElementById("decay").shadowRoot.activeElement?.tagName === "INPUT", null, { timeout: 20000 });
    await meanwhile(page);
    assert.equal(await open(), stays, what);
    await page.keyboard.type("33");
    await page.keyboard.press("Enter");
    if (stays) {
      const value = await waitForParameter(session, index.Decay, 33, 1e-4);
      assert.ok(Math.abs(value - 33) < 1e-4, `${what}: Decay is ${value}`);
      continue;
    }
    await session.waitFor("input", "keydown", since);
    await session.quiet();
    assert.deepEqual((await parameterCalls(session, since)).filter(([i]) => i === index.Decay), [], what);
    assert.equal(await session.parameterValue(index.Decay), 50, what);
  }
});
