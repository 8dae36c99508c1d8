// The LED button on the product page in Chromium, bound to the real plug-in's "Mod" switch.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { openPage } from "#page-session";
import { centreOf, parameterCalls, waitForEcho } from "#page-controls";

let session, page, mod;
before(async () => {
  session = await openPage();
  page = session.page;
  await session.boot();
  mod = await session.parameterIndex("Mod");
});
after(() => session.close());

const bodyHasModulationOn = () => page.evaluate(() => document.body.classList.contains("modulation_on"));

test("a click toggles the switch: the body shows it at once and the plug-in follows", async () => {
  await session.setParameter(mod, 0);
  await page.waitForFunction(() => document.getElementById("modulation").value === 0);
  const since = (await session.timeline()).length;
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
  assert.deepEqual(await parameterCalls(session, since), [[mod, 1], [mod, 0]]);
});

test("the host switching it on lights the lamp and sends nothing back", async () => {
  const since = (await session.timeline()).length;
  await session.setParameter(mod, 1);
  await page.waitForFunction(() => document.body.classList.contains("modulation_on"), null, { timeout: 20000 });
  assert.equal(await page.locator("#modulation").evaluate((b) => b.shadowRoot.querySelector(".param").classList.contains("active")), true);
  await page.waitForTimeout(200);
  assert.deepEqual(await parameterCalls(session, since), []);
});
