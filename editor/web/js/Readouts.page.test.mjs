// Every knob's value read-out can be read while the knob is hovered, in Chromium against the real
// plug-in at the window widths users run it at: whole, inside the window and clear of its edges, above
// everything else.
import assert from "node:assert/strict";
import { test } from "node:test";
import { useBootedPage } from "#page-session";
import { setWindowSize, setWindowWidth } from "#page-controls";

const booted = useBootedPage();

// Where the read-out `value` of the knob `id` lies, and what is drawn over it: at nine points over its
// box (off its rounded corners), the element hit when every element takes the pointer (shadow roots
// pierced), skipping what is fully transparent (a hidden resize grip draws nothing). Returns the box and
// the first element drawn over the read-out, described, or null when the read-out is on top; no box when
// the read-out never showed.
async function readoutAndCover(id) {
  const value = document.getElementById(id).shadowRoot.querySelector("value");
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  // Shown with the hover's style pass (usually done when the move has been dispatched), placed as the
  // pointer entered; layout and hit tests below are brought up to date by the calls themselves.
  for (let frames = 0; getComputedStyle(value).opacity !== "1"; ++frames) {
    if (frames > 600) return { box: null, cover: null };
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

// Pixels a read-out keeps free of the window's edges: a read-out flush with an edge reads as cut off.
const EDGE_MARGIN = 2;

// Windows of the page's own shape at the widths users run it at, then of other shapes (a frame dragged
// taller, a maximised window, a square, a wide strip).
const WINDOWS = [800, 1200, 1920, [1200, 600], [1920, 1080], [800, 800], [2400, 322]];

test("every knob's read-out, while hovered, lies inside the window, clear of its edges, with nothing over it, in windows of every shape", async () => {
  const { page } = booted;
  const knobs = await page.evaluate(() => [...document.querySelectorAll("zk-rotary")].map((e) => e.id));
  assert.deepEqual([...knobs].sort(), ["amount", "azimuth", "decay", "elevation", "highcut", "lowcut", "midfreq",
    "midgain", "predelay", "size", "style", "volume", "width"]);
  await page.evaluate(withoutTransitions);
  const problems = [];
  for (const shape of WINDOWS) {
    await page.mouse.move(1, 1);
    if (Array.isArray(shape)) await setWindowSize(page, ...shape);
    else await setWindowWidth(page, shape);
    const view = await page.evaluate(() => ({ width: innerWidth, height: innerHeight }));
    const at = `at ${view.width}x${view.height}`;
    const centres = await page.evaluate((ids) => ids.map((id) => {
      const b = document.getElementById(id).shadowRoot.getElementById("svg").getBoundingClientRect();
      return [b.left + b.width / 2, b.top + b.height / 2];
    }), knobs);
    for (const [i, id] of knobs.entries()) {
      await page.mouse.move(...centres[i]);
      const { box, cover } = await page.evaluate(readoutAndCover, id);
      const m = EDGE_MARGIN;
      if (!box) {
        problems.push(`${id} ${at}: the read-out never showed`);
      } else if (box.left < m || box.top < m || box.right > view.width - m || box.bottom > view.height - m) {
        problems.push(`${id} ${at}: read-out ${JSON.stringify(box)} is not ${m} px inside the window`);
      } else if (cover) {
        problems.push(`${id} ${at}: ${cover} lies over the read-out`);
      }
    }
  }
  assert.deepEqual(problems, []);
});

// [knob, far edge]: Amount's read-out shows below it, Highcut's (an equaliser knob) on its right.
const TO_FAR_EDGE = [["amount", "bottom"], ["highcut", "right"]];

test("a read-out that would end inside the margin at the window's far edge shows on the knob's other side", async () => {
  const { page } = booted;
  await page.evaluate(withoutTransitions);
  await page.mouse.move(1, 1);
  await setWindowWidth(page, 1200);
  const view = await page.evaluate(() => ({ width: innerWidth, height: innerHeight }));
  const knobAndReadout = (id) => page.evaluate((i) => {
    const plain = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
    const root = document.getElementById(i).shadowRoot;
    // The knob's frame: its turning face's box is a turned square's, wider than the knob.
    return { knob: plain(root.querySelector(".param").getBoundingClientRect()), readout: plain(root.querySelector("value").getBoundingClientRect()) };
  }, id);
  const hover = async (id) => {
    const { knob } = await knobAndReadout(id);
    await page.mouse.move((knob.left + knob.right) / 2, (knob.top + knob.bottom) / 2);
    await page.waitForFunction((i) => getComputedStyle(document.getElementById(i).shadowRoot.querySelector("value")).opacity === "1",
      id, { timeout: 20000 });
    return knobAndReadout(id);
  };
  for (const [id, edge] of TO_FAR_EDGE) {
    const natural = await hover(id);
    await page.mouse.move(1, 1);
    // Moved (above the other controls) so that the read-out in its natural place would end one pixel
    // short of the edge: inside the window, inside the margin.
    const shift = edge === "bottom" ? [0, view.height - 1 - natural.readout.bottom] : [view.width - 1 - natural.readout.right, 0];
    await page.evaluate(([i, [dx, dy]]) => {
      document.getElementById(i).style.cssText += `; position: relative; z-index: 20; translate: ${dx}px ${dy}px`;
    }, [id, shift]);
    try {
      const { knob, readout } = await hover(id);
      const otherSide = edge === "bottom" ? readout.bottom <= knob.top : readout.right <= knob.left;
      const inside = readout.left >= EDGE_MARGIN && readout.top >= EDGE_MARGIN &&
        readout.right <= view.width - EDGE_MARGIN && readout.bottom <= view.height - EDGE_MARGIN;
      assert.ok(otherSide && inside, `${id} moved by ${shift}: knob ${JSON.stringify(knob)}, read-out ${JSON.stringify(readout)}, window ${JSON.stringify(view)}`);
    } finally {
      await page.mouse.move(1, 1);
      await page.evaluate((i) => document.getElementById(i).style.removeProperty("translate"), id);
    }
  }
});
