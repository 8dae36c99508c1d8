// The page shell in Chromium against the real editor: the resize grip and the context menu.
import assert from "node:assert/strict";
import { test } from "node:test";
import { useBootedPage } from "#page-session";
import { centreOf, drag, setWindowSize } from "#page-controls";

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
  }
});

test("a quick drag settles at the last rectangle asked, one request at a time", async () => {
  const { page, session } = booted;
  const since = await session.quiet();
  const grip = await page.locator(".zk_resizer").boundingBox();
  const from = { x: grip.x + grip.width / 2, y: grip.y + grip.height / 2 };
  // Twenty moves in one task, faster than any window can follow, ending 100 wider and 100 higher: 1300 wide.
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.evaluate(({ x, y }) => {
    const grip = document.querySelector(".zk_resizer");
    for (let i = 1; i <= 20; ++i) {
      const at = { clientX: x + 5 * i, clientY: y + 5 * i, pointerId: 1, buttons: 1, bubbles: true };
      grip.dispatchEvent(new PointerEvent("pointermove", at));
    }
  }, from);
  await page.mouse.up();
  assert.equal(await waitForWidth(1300), 1300);
  await session.quiet();
  const timeline = (await session.timeline()).slice(since);
  const asks = timeline.filter((e) => e.what === "call" && e.name === "fitWindowInRectangle");
  assert.ok(asks.length >= 1 && asks.length <= 20, `${asks.length} requests`);
  // Each request waits for the answer to the one before; the sizes asked meanwhile give way to the newest.
  for (const [i, ask] of asks.entries()) {
    if (i === 0) continue;
    const answered = timeline.findIndex((e) => e.what === "complete" && e.resultId === asks[i - 1].resultId);
    assert.ok(answered !== -1 && answered < timeline.indexOf(ask), `request ${i} went before ${i - 1} was answered`);
  }
  const [, , width, height] = asks.at(-1).params;
  assert.deepEqual([width, height], [1300, 422]);
});

test("sizes that follow each other quickly lay the page out for the last one", async () => {
  const { page } = booted;
  const original = page.viewportSize();
  try {
    for (const width of [900, 1000, 1100, 1150, 1250]) await page.setViewportSize({ width, height: 322 });
    // The canvas takes its parent's size in the layout pass; stale, it keeps an earlier window's.
    await page.waitForFunction(
      () => {
        const canvas = document.getElementById("viz");
        return canvas && canvas.width === canvas.parentElement.clientWidth && window.innerWidth === 1250;
      },
      null,
      { timeout: 20000 },
    );
  } finally {
    await page.setViewportSize(original);
  }
});

test("the layout pass leaves a canvas whose size stays as it is, picture and all", async () => {
  const { page } = booted;
  const original = page.viewportSize();
  // Two canvases: one in a box of fixed size, one in a box a tenth of the window high, which shows that
  // the pass has run.
  const canvases = () =>
    page.evaluate(() =>
      Object.fromEntries(["kept", "grown"].map((id) => {
        const canvas = document.querySelector(`#${id} canvas`);
        const [r, g, b, a] = canvas.getContext("2d").getImageData(10, 5, 1, 1).data;
        return [id, { width: canvas.width, height: canvas.height, pixel: [r, g, b, a] }];
      })));
  try {
    await page.evaluate(() => {
      for (const [id, height] of [["kept", "20px"], ["grown", "10vh"]]) {
        const box = document.createElement("div");
        box.id = id;
        box.style.cssText = `position: fixed; left: 0; top: 0; width: 40px; height: ${height}`;
        box.append(document.createElement("canvas"));
        document.body.append(box);
      }
    });
    await setWindowSize(page, original.width, 350);
    await page.evaluate(() => {
      const canvas = document.querySelector("#kept canvas");
      const context = canvas.getContext("2d");
      context.fillStyle = "rgb(255, 0, 0)";
      context.fillRect(0, 0, canvas.width, canvas.height);
    });
    assert.deepEqual((await canvases()).kept, { width: 40, height: 20, pixel: [255, 0, 0, 255] });
    await setWindowSize(page, original.width, 400);
    const after = await canvases();
    assert.equal(after.grown.height, 40, "the pass has sized the canvas of the taller box");
    assert.deepEqual(after.kept, { width: 40, height: 20, pixel: [255, 0, 0, 255] });
  } finally {
    await page.evaluate(() => ["kept", "grown"].forEach((id) => document.getElementById(id)?.remove()));
    await page.setViewportSize(original);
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
