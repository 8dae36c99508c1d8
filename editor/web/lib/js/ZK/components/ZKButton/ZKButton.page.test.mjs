// The LED button on the product page in Chromium, bound to the real plug-in's "Mod" switch.
import assert from "node:assert/strict";
import { test } from "node:test";
import { useBootedPage } from "#page-session";
import { centreOf, parameterCalls, waitForEcho } from "#page-controls";

const booted = useBootedPage(["Mod"]);
const { index } = booted;

const bodyHasModulationOn = () => booted.page.evaluate(() => document.body.classList.contains("modulation_on"));

test("a click toggles the switch: the body shows it at once and the plug-in follows", async () => {
  const { session, page } = booted;
  const mod = index.Mod;
  await session.setParameter(mod, 0);
  await page.waitForFunction(() => document.getElementById("modulation").value === 0);
  const since = await session.quiet();
  const lamp = await centreOf(page, "modulation", ".param");
  await page.mouse.click(lamp.x, lamp.y);
  assert.equal(await bodyHasModulationOn(), true);
  await waitForEcho(session, mod, 1, since);
  assert.equal(await session.parameterValue(mod), 1);
  const echoed = (await session.timeline()).length;
  await page.mouse.click(lamp.x, lamp.y);
  assert.equal(await bodyHasModulationOn(), false);
  await waitForEcho(session, mod, 0, echoed);
  assert.equal(await session.parameterValue(mod), 0);
  await session.quiet();
  assert.deepEqual(await parameterCalls(session, since), [[mod, 1], [mod, 0]]);
});

test("the host switching it on lights the lamp and sends nothing back", async () => {
  const { session, page } = booted;
  const since = await session.quiet();
  await session.setParameter(index.Mod, 1);
  await page.waitForFunction(() => document.body.classList.contains("modulation_on"), null, { timeout: 20000 });
  assert.equal(await page.locator("#modulation").evaluate((b) => b.shadowRoot.querySelector(".param").classList.contains("active")), true);
  await session.quiet();
  assert.deepEqual(await parameterCalls(session, since), []);
});
