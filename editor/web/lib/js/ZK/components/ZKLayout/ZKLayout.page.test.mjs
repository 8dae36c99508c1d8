// The page shell in Chromium against the real editor: the resize grip and the context menu.
import assert from "node:assert/strict";
import { test } from "node:test";
import { useBootedPage } from "#page-session";
import { centreOf, drag } from "#page-controls";

const booted = useBootedPage([], { width: 1200, height: 322 });

// The editor keeps the width the plug-in chose; the browser's own window does not change. Waits up to
// 20 s for the editor to take `expected` and returns the last width read.
async function waitForWidth(expected) {
  const end = Date.now() + 20000;
  let width;
  do {
    width = await booted.session.editorWidth();
    if (width === expected) break;
    await new Promise((r) => setTimeout(r, 50));
  } while (Date.now() < end);
  return width;
}

test("dragging the grip asks for the dragged rectangle; the stored width follows within 800..1920", async () => {
  const { page } = booted;
  const grip = await page.locator(".zk_resizer").boundingBox();
  const from = { x: grip.x + grip.width / 2, y: grip.y + grip.height / 2 };
  // [pointer move, width the editor keeps]: 1300 wide and 422 high fits 1300 (the height allows 1612).
  const cases = [
    [[100, 100], 1300],
    [[2000, 1000], 1920],
    [[-700, -250], 800],
    [[300, -100], 800],
  ];
  for (const [[dx, dy], expected] of cases) {
    await drag(page, from, [[dx, dy]]);
    assert.equal(await waitForWidth(expected), expected, `drag by ${dx}, ${dy}`);
    // The grip sends at most once per 30 ms: a page timer of 40 ms runs after the grip's own has reopened it.
    await page.evaluate(() => new Promise((r) => setTimeout(r, 40)));
  }
});

test("the context menu opens in the main container and its first item restores the default width", async () => {
  const { page } = booted;
  await drag(page, { x: 1173, y: 293 }, [[-600, -200]]);
  assert.equal(await waitForWidth(800), 800);
  const container = await centreOf(page, "zk_container", ":scope");
  await page.mouse.click(container.x, container.y - 100, { button: "right" });
  const menu = page.locator("#contextmenu");
  assert.equal(await menu.getAttribute("class"), "contextmenu visible");
  await page.locator("#zk_context_ui_reset").click();
  assert.equal(await waitForWidth(1200), 1200);
  assert.equal(await menu.getAttribute("class"), "contextmenu hidden", "a click hides the menu");
});
