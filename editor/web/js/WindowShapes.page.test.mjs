// The page in windows of shapes other than its own, as a host's frame or a window manager may make them,
// in Chromium against the real plug-in: the controls keep apart and stay inside the window.
import assert from "node:assert/strict";
import { test } from "node:test";
import { useBootedPage } from "#page-session";
import { setWindowSize } from "#page-controls";

const booted = useBootedPage();

// What each control draws, as boxes in window pixels: its title, its body and, apart, each word of its
// graduation (Style's VINTAGE and MODERN). The body is the element's box joined with every part of its
// shadow tree that has a size (a radio group's keys may grow out of it), leaving out the read-out (shown
// only while pointed at, it has tests of its own), the graduation, and what turns with a knob's value:
// a turned square's box is wider than the round face drawn in it, which lies in the element's box.
function controlBoxes() {
  const plain = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
  const union = (a, b) => ({
    left: Math.min(a.left, b.left), top: Math.min(a.top, b.top),
    right: Math.max(a.right, b.right), bottom: Math.max(a.bottom, b.bottom),
  });
  const textBox = (element) => {
    const range = document.createRange();
    range.selectNodeContents(element);
    return plain(range.getBoundingClientRect());
  };
  // Turned by more than a degree, itself or through a parent in the shadow tree.
  const turned = (part) => {
    for (let e = part; e; e = e.parentElement) {
      const transform = getComputedStyle(e).transform;
      if (transform !== "none" && Math.abs(new DOMMatrixReadOnly(transform).b) > 0.02) return true;
    }
    return false;
  };
  const items = [];
  for (const frame of document.querySelectorAll("#zk_container .zk-param")) {
    const id = frame.id.replace(/-param$/, "");
    const label = frame.querySelector(":scope > label");
    items.push({ name: `${id}'s title`, box: plain(label.getBoundingClientRect()) });
    const control = document.getElementById(id);
    let body = plain(control.getBoundingClientRect());
    const words = [];
    for (const part of control.shadowRoot.querySelectorAll("*")) {
      if (part.matches("graduation button")) {
        words.push({ name: `${id}'s ${part.textContent.trim()}`, box: textBox(part) });
        continue;
      }
      if (part.closest("value, graduation") || turned(part)) continue;
      const r = part.getBoundingClientRect();
      if (r.width > 0 && r.height > 0) body = union(body, plain(r));
    }
    items.push({ name: id, box: body }, ...words);
  }
  return items;
}

// [width, height]: a frame dragged taller, a maximised window on a full-HD screen, a square, a wide strip.
const SHAPES = [[1200, 600], [1920, 1080], [800, 800], [2400, 322]];

// The panel below the header keeps the page's shape at the largest size that fits, centred.
test("in windows of any shape the panel keeps its shape, fills the window one way and is centred the other", async () => {
  const { page } = booted;
  for (const [width, height] of SHAPES) {
    await setWindowSize(page, width, height);
    const { panel, header } = await page.evaluate(() => {
      const plain = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
      return {
        panel: plain(document.getElementById("zk_container").getBoundingClientRect()),
        header: plain(document.querySelector("zk-header").getBoundingClientRect()),
      };
    });
    const at = `at ${width}x${height}: panel ${JSON.stringify(panel)} below a header ending at ${header.bottom}`;
    const [w, h] = [panel.right - panel.left, panel.bottom - panel.top];
    assert.ok(Math.abs(w / h - 4.1334767) < 0.01, at);
    // Either fills the width, or the height below the header (the page's own heights are whole pixels
    // short of it by less than one).
    const gaps = { left: panel.left, right: width - panel.right, top: panel.top - header.bottom, bottom: height - panel.bottom };
    assert.ok(Math.abs(gaps.left - gaps.right) < 1 && Math.abs(gaps.top - gaps.bottom) < 1, `${at} is off centre`);
    assert.ok(Math.min(gaps.left, gaps.top) < 1 && Math.min(gaps.left, gaps.top) > -1, `${at} fits loosely`);
  }
});

test("in windows of any shape no control overlaps another's body or title, and every one lies inside the window", async () => {
  const { page } = booted;
  const problems = [];
  for (const [width, height] of [[1200, 322], ...SHAPES]) {
    await setWindowSize(page, width, height);
    const items = await page.evaluate(controlBoxes);
    // Sixteen controls, each a title and a body, and Style's two words.
    assert.equal(items.length, 34, `at ${width}x${height}: ${items.map((i) => i.name)}`);
    const at = `at ${width}x${height}`;
    const show = (b) => `[${b.left.toFixed(1)}, ${b.top.toFixed(1)}, ${b.right.toFixed(1)}, ${b.bottom.toFixed(1)}]`;
    for (const { name, box } of items) {
      if (box.left < 0 || box.top < 0 || box.right > width || box.bottom > height) {
        problems.push(`${at}: ${name} ${show(box)} leaves the window`);
      }
    }
    // Boxes that only touch do not overlap; sub-pixel rounding of the layout is not an overlap either.
    const EPS = 0.5;
    for (const [i, a] of items.entries()) {
      for (const b of items.slice(i + 1)) {
        const across = Math.min(a.box.right, b.box.right) - Math.max(a.box.left, b.box.left);
        const down = Math.min(a.box.bottom, b.box.bottom) - Math.max(a.box.top, b.box.top);
        if (across > EPS && down > EPS) problems.push(`${at}: ${a.name} ${show(a.box)} overlaps ${b.name} ${show(b.box)}`);
      }
    }
  }
  assert.deepEqual(problems, []);
});
