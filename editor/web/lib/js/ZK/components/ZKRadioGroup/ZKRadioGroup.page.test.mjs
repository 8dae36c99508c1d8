// The radio group and the LED button on the product page in Chromium, bound to the real plug-in.
import assert from "node:assert/strict";
import { test } from "node:test";
import { useBootedPage } from "#page-session";
import { centreOf, parameterCalls, waitForParameter } from "#page-controls";

const booted = useBootedPage(["Sphere", "Contour"]);
const { index } = booted;

const litPosition = (id) =>
  booted.page.locator(`#${id}`).evaluate((group) => [...group.shadowRoot.querySelectorAll("input")].findIndex((input) => input.checked));

async function hostSets(name, id, value) {
  await booted.session.setParameter(index[name], value);
  await booted.page.waitForFunction(([i, v]) => document.getElementById(i).value === String(v), [id, value], { timeout: 20000 });
}

test("a value from the host lights its button without sending anything back", async () => {
  await hostSets("Sphere", "sphere", 0);
  const since = await booted.session.quiet();
  await hostSets("Sphere", "sphere", 2);
  assert.equal(await litPosition("sphere"), 2);
  await booted.session.quiet();
  assert.deepEqual(await parameterCalls(booted.session, since), []);
});

test("clicking the first button sends its value as the number 0; clicking the lit button sends nothing", async () => {
  await hostSets("Sphere", "sphere", 2);
  const since = await booted.session.quiet();
  const first = await centreOf(booted.page, "sphere", "label");
  await booted.page.mouse.click(first.x, first.y);
  assert.equal(await waitForParameter(booted.session, index.Sphere, 0), 0);
  const clicked = await booted.session.quiet();
  assert.deepEqual(await parameterCalls(booted.session, since), [[index.Sphere, 0]]);
  assert.equal(await litPosition("sphere"), 0);
  await booted.page.mouse.click(first.x, first.y);
  await booted.session.waitFor("input", "click", clicked);
  await booted.session.quiet();
  assert.deepEqual(await parameterCalls(booted.session, since), [[index.Sphere, 0]]);
});

test("two groups keep their own selection", async () => {
  await hostSets("Sphere", "sphere", 1);
  await hostSets("Contour", "contour", 3);
  assert.deepEqual([await litPosition("sphere"), await litPosition("contour")], [1, 3]);
});
