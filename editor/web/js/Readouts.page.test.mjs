// Every knob's value read-out can be read while the knob is hovered, in Chromium against the real
// plug-in at the window widths users run it at: whole, inside the window, above everything else.
import assert from "node:assert/strict";
import { test } from "node:test";
import { useBootedPage } from "#page-session";
import { setWindowWidth } from "#page-controls";

const booted = useBootedPage();

// Where the read-out `value` of the knob `id` lies, and what is drawn over it: at nine points over its
// box (off its rounded corners), the element hit when every element takes the pointer (shadow roots
// pierced), skipping what is fully transparent (a hidden resize grip draws nothing). Returns the box and
// the first element drawn over the read-out, described, or null when the read-out is on top.
async function readoutAndCover(id) {
  const value = document.getElementById(id).shadowRoot.querySelector("value");
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  // Shown with the hover's style pass (usually done when the move has been dispatched), placed as the
  // pointer entered; layout and hit tests below are brought up to date by the calls themselves.
  for (let frames = 0; getComputedStyle(value).opacity !== "1"; ++frames) {
    if (frames > 600) return { box: null, cover: "the read-out never showed" };
    await frame();
  }
  const { left, top, right, bottom, width, height } = value.getBoundingClientRect();
  const box = { left, top, right, bottom };
  const roots = [document];
  for (let i = 0; i < roots.length; ++i) {
    for (const element of roots[i].querySelectorAll("*")) if (element.shadowRoot) roots.push(element.shadowRoot);
  }
  const everyoneHit = new CSSStyleSheet();
  everyoneHit.replaceSync("*, *::before, *::after { pointer-events: auto !important; }");
  for (const root of roots) root.adoptedStyleSheets = [...root.adoptedStyleSheets, everyoneHit];
  const skipped = [];
  const transparent = (element) => {
    for (let e = element; e; e = e.parentElement ?? e.getRootNode().host) {
      const style = getComputedStyle(e);
      if (style.opacity === "0" || style.visibility === "hidden") return true;
    }
    return false;
  };
  const topAt = (x, y) => {
    let hit = document.elementFromPoint(x, y);
    while (hit?.shadowRoot) {
      const inner = hit.shadowRoot.elementFromPoint(x, y);
      if (!inner || inner === hit) break;
      hit = inner;
    }
    return hit;
  };
  const describe = (e) =>
    `${e.localName}${e.id ? "#" + e.id : ""} in ${e.getRootNode().host?.id ?? "the document"}`;
  try {
    for (const fx of [0.15, 0.5, 0.85]) {
      for (const fy of [0.2, 0.5, 0.8]) {
        const [x, y] = [left + fx * width, top + fy * height];
        for (let tries = 0; ; ++tries) {
          const hit = topAt(x, y);
          if (hit && value.contains(hit)) break;
          if (hit && tries < 8 && transparent(hit)) {
            skipped.push([hit, hit.style.getPropertyValue("pointer-events"), hit.style.getPropertyPriority("pointer-events")]);
            hit.style.setProperty("pointer-events", "none", "important");
            continue;
          }
          return { box, cover: `${hit ? describe(hit) : "nothing"} at (${x.toFixed(1)}, ${y.toFixed(1)})` };
        }
      }
    }
    return { box, cover: null };
  } finally {
    for (const [e, v, p] of skipped.reverse()) e.style.setProperty("pointer-events", v, p);
    for (const root of roots) root.adoptedStyleSheets = root.adoptedStyleSheets.filter((s) => s !== everyoneHit);
  }
}

// The read-outs' fade-out would leave the one before over the next; the test does without transitions.
function withoutTransitions() {
  const roots = [document];
  for (let i = 0; i < roots.length; ++i) {
    for (const element of roots[i].querySelectorAll("*")) if (element.shadowRoot) roots.push(element.shadowRoot);
  }
  const still = new CSSStyleSheet();
  still.replaceSync("*, *::before, *::after { transition: none !important; }");
  for (const root of roots) root.adoptedStyleSheets = [...root.adoptedStyleSheets, still];
}

test("every knob's read-out, while hovered, lies inside the window with nothing over it at 800, 1200 and 1920 px", async () => {
  const { page } = booted;
  const knobs = await page.evaluate(() => [...document.querySelectorAll("zk-rotary")].map((e) => e.id));
  assert.deepEqual([...knobs].sort(), ["amount", "azimuth", "decay", "elevation", "highcut", "lowcut", "midfreq",
    "midgain", "predelay", "size", "style", "volume", "width"]);
  await page.evaluate(withoutTransitions);
  const problems = [];
  for (const width of [800, 1200, 1920]) {
    await page.mouse.move(1, 1);
    await setWindowWidth(page, width);
    const view = { width, height: await page.evaluate(() => innerHeight) };
    const centres = await page.evaluate((ids) => ids.map((id) => {
      const b = document.getElementById(id).shadowRoot.getElementById("svg").getBoundingClientRect();
      return [b.left + b.width / 2, b.top + b.height / 2];
    }), knobs);
    for (const [i, id] of knobs.entries()) {
      await page.mouse.move(...centres[i]);
      const { box, cover } = await page.evaluate(readoutAndCover, id);
      if (box && (box.left < 0 || box.top < 0 || box.right > view.width || box.bottom > view.height)) {
        problems.push(`${id} at ${width} px: read-out ${JSON.stringify(box)} leaves the window ${JSON.stringify(view)}`);
      } else if (cover) {
        problems.push(`${id} at ${width} px: ${cover} lies over the read-out`);
      }
    }
  }
  assert.deepEqual(problems, []);
});
