// The page's reveal in Chromium against the real editor: the page shows only once the images that the
// components draw in their own shadow trees (the knobs' skins, the buttons' lights) are there.
import assert from "node:assert/strict";
import { test } from "node:test";
import { openPage } from "#page-session";

test("the page is revealed only after the images inside the components' shadow trees have come", async () => {
  const session = await openPage();
  try {
    const { page } = session;
    // Each is held back a while; the time it is let through is noted.
    const letThrough = {};
    await page.route(/\/lib\/img\/(win-rotary|win-rotary-small|led)\.png$/, async (route) => {
      await new Promise((resolve) => setTimeout(resolve, 1500));
      letThrough[new URL(route.request().url()).pathname] = Date.now();
      await route.continue();
    });
    await page.addInitScript(() => {
      new MutationObserver(() => {
        if (document.body?.classList.contains("zk-revealed")) window.__revealedAt ??= Date.now();
      }).observe(document, { subtree: true, attributes: true, attributeFilter: ["class"] });
    });
    await session.boot();
    await page.waitForFunction(() => window.__revealedAt !== undefined, null, { timeout: 20000 });
    const revealedAt = await page.evaluate(() => window.__revealedAt);
    const held = ["/lib/img/led.png", "/lib/img/win-rotary-small.png", "/lib/img/win-rotary.png"];
    assert.deepEqual(Object.keys(letThrough).sort(), held);
    for (const [path, at] of Object.entries(letThrough))
      assert.ok(revealedAt >= at, `revealed ${at - revealedAt} ms before ${path} came`);
  } finally {
    await session.close();
  }
});
