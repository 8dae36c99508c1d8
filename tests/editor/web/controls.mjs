// Helpers for the page tests of the controls: find a product control by its parameter id, point at it,
// and read what the page sent. Page tests import them as "#page-controls".

// The centre of the element matched by `selector` inside the shadow tree of the control `#id`.
export async function centreOf(page, id, selector) {
  const box = await page.locator(`#${id}`).locator(selector).first().boundingBox();
  if (!box) throw new Error(`#${id} ${selector} is not on the page`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// Sizes the window to `width` x `height` and waits until the page has laid itself out and drawn at
// that size.
export async function setWindowSize(page, width, height) {
  await page.setViewportSize({ width, height });
  await page.waitForFunction(([w, h]) => document.documentElement.clientWidth === w && innerHeight === h,
    [width, height], { timeout: 20000 });
  // Two frames: the resize's layout and what is drawn at the new size.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// Sizes the window as the editor opens it at `width` (the page's aspect ratio plus the header).
export async function setWindowWidth(page, width) {
  await setWindowSize(page, width, Math.round(width / 4.1334767) + 32);
}

// Presses the primary button at `from`, moves by each [dx, dy] step, then releases.
export async function drag(page, from, steps, { modifiers = [] } = {}) {
  for (const key of modifiers) await page.keyboard.down(key);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  let { x, y } = from;
  for (const [dx, dy] of steps) {
    x += dx;
    y += dy;
    await page.mouse.move(x, y);
  }
  await page.mouse.up();
  for (const key of modifiers) await page.keyboard.up(key);
}

// The setParamValue calls the page posted since `since` (a timeline length), as [index, value] pairs.
export async function parameterCalls(session, since = 0) {
  const timeline = await session.timeline();
  return timeline.slice(since).filter((e) => e.what === "call" && e.name === "setParamValue").map((e) => e.params);
}

// Waits until the plug-in's parameter reads `expected` (within `tolerance`); returns the last reading.
export async function waitForParameter(session, index, expected, tolerance = 1e-6, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  let value;
  do {
    value = await session.parameterValue(index);
    if (Math.abs(value - expected) <= tolerance) return value;
    await new Promise((r) => setTimeout(r, 50));
  } while (Date.now() < end);
  return value;
}

// Waits until the plug-in has echoed `value` for the parameter `index` to the page after `since`.
export async function waitForEcho(session, index, value, since = 0) {
  await session.page.waitForFunction(
    ([i, v, from]) => window.__twvTimeline.slice(from).some((e) => e.name === "juce::param" && e.index === i && e.value === v),
    [index, value, since],
    { timeout: 20000 },
  ).catch((error) => {
    throw new Error(`waited 20 s for the plug-in's echo of ${value} for parameter ${index}: ${error.message}`);
  });
}

// Takes the keyboard from the page's window without a click in the page, as a host or a window manager
// does: another window comes to the front, and the document loses the focus (its focused element keeps
// its place). giveBack() brings the page's window to the front again.
export async function takeWindowFocus(page) {
  const devtools = await page.context().newCDPSession(page);
  // The browser under test shows every page as focused; the page is to see its window's real focus.
  await devtools.send("Emulation.setFocusEmulationEnabled", { enabled: false });
  const other = await page.context().newPage();
  await other.bringToFront();
  await page.waitForFunction(() => !document.hasFocus(), null, { timeout: 20000 });
  return {
    async giveBack() {
      await page.bringToFront();
      await page.waitForFunction(() => document.hasFocus(), null, { timeout: 20000 });
      await other.close();
      await devtools.send("Emulation.setFocusEmulationEnabled", { enabled: true });
      await devtools.detach();
    },
  };
}
