import assert from "node:assert/strict";
import { test } from "node:test";
import { placeReadout } from "/lib/js/ZK/components/ReadoutPlacement.js";

const VIEW = { width: 800, height: 226 };
const SIZE = { width: 60, height: 26 };
const knobAt = (left, top, side = 40) => ({ left, top, width: side, height: side });

const inside = ({ left, top }, size, view) =>
  left >= 0 && top >= 0 && left + size.width <= view.width && top + size.height <= view.height;

// [what, knob, preferred side, expected side, expected left, expected top]
const CASES = [
  ["room below: centred under the knob", knobAt(100, 20), "below", "below", 90, 64],
  ["too low for below: above, centred", knobAt(100, 170), "below", "above", 90, 140],
  ["at the right edge, below: slid left to the edge", knobAt(770, 20), "below", "below", 740, 64],
  ["at the left edge, above: slid right to the edge", knobAt(0, 170), "below", "above", 0, 140],
  ["room on the right", knobAt(500, 90), "right", "right", 544, 97],
  ["too far right for right: left of it", knobAt(730, 90), "right", "left", 666, 97],
  ["right-hand knob at the top: slid down into the window", knobAt(500, -10), "right", "right", 544, 0],
  ["no room on either side across: below", { left: 0, top: 20, width: 800, height: 40 }, "right", "below", 370, 64],
];

for (const [what, knob, preferred, side, left, top] of CASES) {
  test(`a read-out is placed whole in the window: ${what}`, () => {
    const placed = placeReadout(knob, SIZE, VIEW, preferred, 4);
    assert.deepEqual(placed, { side, left, top });
    assert.ok(inside(placed, SIZE, VIEW), JSON.stringify(placed));
  });
}

test("a box that fits exactly, in fractional pixels, stays on the knob's side", () => {
  // Measured on the page at 800 px: rounding in the box's arithmetic must not move it.
  const placed = placeReadout({ left: 138.5, top: 80.625, width: 38.7, height: 38.7 }, { width: 55, height: 25 }, VIEW, "below", 3.87, 2);
  assert.equal(placed.side, "below");
  assert.ok(Math.abs(placed.top - 123.195) < 1e-9 && Math.abs(placed.left - 130.35) < 1e-9, JSON.stringify(placed));
});

test("the margin is kept free at every edge the read-out is slid against", () => {
  assert.deepEqual(placeReadout(knobAt(770, 170), SIZE, VIEW, "below", 4, 3), { side: "above", left: 737, top: 140 });
  assert.deepEqual(placeReadout(knobAt(500, 205), SIZE, VIEW, "right", 4, 3), { side: "right", left: 544, top: 197 });
});

// [what, knob, preferred side, expected side]: each read-out would fit on the knob's side if it could
// reach the window's far edge (the right or the bottom), but not with the margin kept there.
const FAR_EDGES = [
  ["below, ending a pixel into the bottom margin", knobAt(100, 154), "below", "above"],
  ["below, ending on the bottom edge", knobAt(100, 156), "below", "above"],
  ["right, ending a pixel into the right margin", knobAt(694, 90), "right", "left"],
  ["right, ending on the right edge", knobAt(696, 90), "right", "left"],
];

for (const [what, knob, preferred, side] of FAR_EDGES) {
  test(`the margin is kept at the window's far edges: ${what}`, () => {
    const margin = 3;
    const placed = placeReadout(knob, SIZE, VIEW, preferred, 4, margin);
    assert.equal(placed.side, side, JSON.stringify(placed));
    assert.ok(placed.left >= margin && placed.top >= margin, JSON.stringify(placed));
    assert.ok(placed.left + SIZE.width <= VIEW.width - margin && placed.top + SIZE.height <= VIEW.height - margin, JSON.stringify(placed));
  });
}

test("a window smaller than the read-out: the side that leaves least of it outside, at the window's corner", () => {
  const tiny = { width: 50, height: 30 };
  const placed = placeReadout(knobAt(5, 0, 20), SIZE, tiny, "below", 4);
  // Right keeps 21 x 26 pixels of it in the window, below 50 x 6, above and left next to none.
  assert.equal(placed.side, "right");
  assert.deepEqual([placed.left, placed.top], [29, 0]);
});
