// Where a knob's value read-out goes while it shows: on the knob's preferred side when it fits there
// whole, else on the first other side that holds it, slid along that side to stay inside the window.
// Pure geometry in window pixels; the element measures and applies it. Any thread.

// Each side: the box's top-left for a knob rectangle k, a read-out of size s and a gap g, and the axis
// along which the box may slide without leaving that side.
const SIDES = {
  below: { at: (k, s, g) => [k.left + (k.width - s.width) / 2, k.bottom + g], slides: "x" },
  above: { at: (k, s, g) => [k.left + (k.width - s.width) / 2, k.top - g - s.height], slides: "x" },
  right: { at: (k, s, g) => [k.right + g, k.top + (k.height - s.height) / 2], slides: "y" },
  left: { at: (k, s, g) => [k.left - g - s.width, k.top + (k.height - s.height) / 2], slides: "y" },
};

// Preference after the knob's own side: the opposite side first, then the two across.
const ORDER = {
  below: ["below", "above", "right", "left"],
  above: ["above", "below", "right", "left"],
  right: ["right", "left", "below", "above"],
  left: ["left", "right", "below", "above"],
};

const clamp = (v, lo, hi) => Math.max(lo, Math.min(v, hi));

// The part of the box [x, x + w) x [y, y + h) that lies outside the window, as an area.
function outside(x, y, size, view) {
  const inX = Math.max(0, Math.min(x + size.width, view.width) - Math.max(x, 0));
  const inY = Math.max(0, Math.min(y + size.height, view.height) - Math.max(y, 0));
  return size.width * size.height - inX * inY;
}

// knob: {left, top, width, height} (right and bottom are derived); size: {width, height} of the
// read-out; view: {width, height} of the window; preferred: a side name; gap: pixels between knob and
// read-out; margin: pixels kept free at the window's edges. Returns {side, left, top} of the box.
// When no side holds it whole, the side that leaves least of it outside wins.
export function placeReadout(knob, size, view, preferred = "below", gap = 0, margin = 0) {
  const k = { ...knob, right: knob.left + knob.width, bottom: knob.top + knob.height };
  const inner = { width: view.width - 2 * margin, height: view.height - 2 * margin };
  let best = null;
  for (const side of ORDER[preferred] ?? ORDER.below) {
    const { at, slides } = SIDES[side];
    let [x, y] = at(k, size, gap);
    // Slide along the side, into the window where it can (a box wider than the window starts at its edge).
    if (slides === "x") x = clamp(x, margin, Math.max(margin, view.width - margin - size.width));
    else y = clamp(y, margin, Math.max(margin, view.height - margin - size.height));
    const whole =
      x >= margin && y >= margin && x + size.width <= view.width - margin && y + size.height <= view.height - margin;
    if (whole) return { side, left: x, top: y };
    const lost = outside(x - margin, y - margin, size, inner);
    if (!best || lost < best.lost) best = { side, left: x, top: y, lost };
  }
  return { side: best.side, left: best.left, top: best.top };
}
