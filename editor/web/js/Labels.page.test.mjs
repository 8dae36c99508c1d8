// What the Style knob writes around itself can be read, in Chromium against the real plug-in: its
// graduation indicators come from the page's own font, and its labels keep apart at every width.
import assert from "node:assert/strict";
import { test } from "node:test";
import { useBootedPage } from "#page-session";
import { setWindowWidth } from "#page-controls";

const booted = useBootedPage();
const setWidth = (width) => setWindowWidth(booted.page, width);

// The faces that drew the text of each element the page-side expression returns (a list), as the
// browser reports them: family, whether it is one of the page's web fonts, and how many glyphs it drew.
async function facesOf(expression) {
  const { page } = booted;
  await page.evaluate(() => document.fonts.ready);
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    await cdp.send("DOM.getDocument", { depth: -1, pierce: true });
    const count = await page.evaluate(`(${expression}).length`);
    const faces = [];
    for (let i = 0; i < count; ++i) {
      const { result } = await cdp.send("Runtime.evaluate", { expression: `(${expression})[${i}]` });
      const { nodeId } = await cdp.send("DOM.requestNode", { objectId: result.objectId });
      const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
      faces.push(fonts.map(({ familyName, isCustomFont, glyphCount }) => ({ familyName, isCustomFont, glyphCount })));
    }
    return faces;
  } finally {
    await cdp.detach();
  }
}

const styleKnob = (selector) => `[...document.getElementById("style").shadowRoot.querySelectorAll("${selector}")]`;

test("the Style knob's graduation indicators are drawn from the page's own font", async () => {
  // The shipped subset keeps the name of its Debian source; a system copy of that font would not count.
  const indicator = [{ familyName: "WenQuanYi Zen Hei", isCustomFont: true, glyphCount: 1 }];
  assert.deepEqual(await facesOf(styleKnob("indicator")), [indicator, indicator]);
});

test("the Style knob's labels VINTAGE and MODERN keep a space between them at every width", async () => {
  const { page } = booted;
  for (const width of [800, 960, 1200, 1440, 1920]) {
    await setWidth(width);
    const words = await page.evaluate(() =>
      [...document.getElementById("style").shadowRoot.querySelectorAll("graduation button")].map((button) => {
        // The text's own box, not the button's padding.
        const range = document.createRange();
        range.selectNodeContents(button);
        const box = range.getBoundingClientRect();
        // A clear gap of the font's size: a word space (a quarter of that) reads as one word at this
        // size, and another browser's rendering of the face may set the words a few pixels wider.
        return { text: button.textContent.trim(), left: box.left, right: box.right, top: box.top, bottom: box.bottom,
          space: parseFloat(getComputedStyle(button).fontSize) };
      }),
    );
    assert.deepEqual(words.map((w) => w.text), ["VINTAGE", "MODERN"], `at ${width} px`);
    const [left, right] = words;
    const apart = right.left - left.right;
    const stacked = right.top >= left.bottom || left.top >= right.bottom;
    assert.ok(stacked || apart >= left.space, `at ${width} px the words are ${apart.toFixed(1)} px apart (${JSON.stringify(words)})`);
  }
  // Set in the page's own face, so that both browsers set them alike (a wider system face joined them).
  for (const faces of await facesOf(styleKnob("graduation button"))) {
    assert.deepEqual(faces.map((f) => [f.familyName, f.isCustomFont]), [["DejaVu Sans Condensed", true]]);
  }
});

