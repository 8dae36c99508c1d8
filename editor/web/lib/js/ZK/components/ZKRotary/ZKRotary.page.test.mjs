// The knob on the product page in Chromium, bound to the real plug-in's parameters.
import assert from "node:assert/strict";
import { test } from "node:test";
import { useBootedPage } from "#page-session";
import { centreOf, drag, parameterCalls, waitForParameter } from "#page-controls";

const booted = useBootedPage(["Decay", "Azimuth", "Volume"]);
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

test("typed values: a decimal comma is read as a point, a lone minus sign changes nothing", async () => {
  await hostSets("Decay", "decay", 50);
  const typeInto = async (text) => {
    await booted.page.locator("#decay").locator(".param").click({ button: "right" });
    await booted.page.keyboard.type(text);
    await booted.page.keyboard.press("Enter");
  };
  await typeInto("1,5");
  const value = await waitForParameter(booted.session, index.Decay, 1.5, 2e-4);
  assert.ok(Math.abs(value - 1.5) < 2e-4, `Decay is ${value}`);
  const since = await booted.session.quiet();
  await typeInto("-");
  // Enter ends the edit: the field leaves its editing look.
  await booted.page.waitForFunction(() => !document.getElementById("decay").shadowRoot.querySelector(".param").classList.contains("editable"), null, { timeout: 20000 });
  await booted.session.quiet();
  assert.deepEqual(await parameterCalls(booted.session, since), []);
});

test("a value from the host shows in the knob's text with its sign and unit", async () => {
  for (const [value, text] of [[-0.4, "-0.4 dB"], [-0.04, "0.0 dB"], [12, "12.0 dB"]]) {
    await hostSets("Volume", "volume", value);
    await booted.page.waitForFunction(([t]) => document.getElementById("volume").shadowRoot.querySelector("value div").textContent === t, [text], { timeout: 20000 })
      .catch(() => {});
    assert.equal(await valueText("volume"), text);
  }
});
