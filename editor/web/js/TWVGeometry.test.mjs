// The visualisation's numbers: source spans, the background arcs, the level histories and their
// interpolation.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  LevelHistory,
  STILL_AFTER_FRAMES,
  StillPicture,
  backgroundGeometry,
  computeAzimuthRange,
  interpolateHistory,
  sourceAzimuths,
} from "./TWVGeometry.js";

const close = (actual, expected, label, tolerance = 5e-5) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${label}: ${actual} is not ${expected}`);

// "M x1 y1 A r r 0 large sweep x2 y2" -> numbers
const parseArc = (d) => {
  const m = d.match(/^M (\S+) (\S+) A (\S+) (\S+) 0 ([01]) ([01]) (\S+) (\S+)$/);
  assert.ok(m, `not an arc path: ${d}`);
  const [x1, y1, rx, ry, large, sweep, x2, y2] = m.slice(1).map(Number);
  return { x1, y1, rx, ry, large, sweep, x2, y2 };
};

test("the background arcs of Sphere 0 at full width on the horizontal plane", () => {
  const g = backgroundGeometry({ sphere: 0, contour: 0, width: 100, elevation: 0, azimuth: 0 });
  const left = parseArc(g.left);
  close(left.rx, 42.5, "R");
  close(left.x1, 41.8906, "left x1");
  close(left.y1, 8.2808, "left y1");
  close(left.x2, 28.75, "left x2");
  close(left.y2, 13.1939, "left y2");
  assert.equal(left.large, 0);
  assert.equal(left.sweep, 0);
  const right = parseArc(g.right);
  close(right.x1, 100 - 41.8906, "right x1");
  close(right.y2, 13.1939, "right y2");
  assert.equal(right.sweep, 1);
  assert.equal(g.dashed, false);
  assert.deepEqual(g.arcAlphas, [1, 0.1]);
});

test("the background follows width, elevation, azimuth, sphere and contour", () => {
  // Width 0: both spans 0, the outer end at the minimum span of 0.5 degrees.
  const narrow = parseArc(backgroundGeometry({ sphere: 2, contour: 0, width: 0, elevation: 0, azimuth: 0 }).left);
  close(narrow.x1, 50, "inner end at the top");
  close(narrow.y1, 7.5, "inner end at the top");
  close(Math.atan2(50 - narrow.x2, 50 - narrow.y2) * (180 / Math.PI), 0.5, "outer span in degrees");

  // Elevation at the poles: the smallest radius, 0.5 units; below the plane the arcs are dashed.
  for (const elevation of [90, -90]) {
    const g = backgroundGeometry({ sphere: 0, contour: 0, width: 100, elevation, azimuth: 0 });
    close(parseArc(g.right).rx, 0.5, `R at ${elevation}`);
    assert.equal(g.dashed, elevation < 0);
  }
  close(parseArc(backgroundGeometry({ sphere: 0, contour: 0, width: 100, elevation: 45, azimuth: 0 }).left).rx, 21.25, "R at 45");

  assert.equal(backgroundGeometry({ sphere: 0, contour: 0, width: 50, elevation: 0, azimuth: 89.6 }).angle, 90);
  assert.equal(backgroundGeometry({ sphere: 0, contour: 0, width: 50, elevation: 0, azimuth: -0.4 }).angle, -0);

  const alphas = [0, 1, 2, 3].map((s) => backgroundGeometry({ sphere: s, contour: s, width: 1, elevation: 0, azimuth: 0 }));
  assert.deepEqual(alphas.map((g) => g.arcAlphas), [[1, 0.1], [0.9, 0.25], [0.55, 0.9], [0.25, 1]]);
  assert.deepEqual(alphas.map((g) => g.gridOpacities), [[0.15, 0.15], [0.2, 0.3], [0.3, 0.4], [0.33, 0.65]]);
});

test("source spans by sphere step, scaled by width", () => {
  const cases = [
    [0, 1, [11, 30]],
    [1, 1, [15, 65]],
    [2, 0.5, [12.5, 57.5]],
    [3, 1, [35, 135]],
    [4, 1, [0, 0]],
    [-1, 1, [0, 0]],
  ];
  for (const [sphere, w, range] of cases) assert.deepEqual(computeAzimuthRange(sphere, w), range, `${sphere} ${w}`);

  // Six sources: inner, middle and outer pairs, widened by 7 degrees per unit of width.
  assert.deepEqual(sourceAzimuths(0, 100, 10), [10 - 4, 10 + 4, 10 - 20.5, 10 + 20.5, 10 - 37, 10 + 37]);
  assert.deepEqual(sourceAzimuths(1, 0, 90), [90, 90, 90, 90, 90, 90]);
});

test("a history is interpolated between its values and falls to 0 at both ends", () => {
  const h = [0.3, 0.9];
  const cases = [
    [0, 0],
    [1 / 6, 0.15],
    [1 / 3, 0.3],
    [0.5, 0.6],
    [2 / 3, 0.9],
    [5 / 6, 0.45],
    [1, 0],
  ];
  for (const [p, value] of cases) close(interpolateHistory(h, p), value, `p=${p}`, 1e-12);
  close(interpolateHistory([], 0.5), 0, "empty history", 0);
  close(interpolateHistory([0.6], 0.5), 0.6, "one value at the middle", 1e-12);
});

test("the level history keeps two values per channel and the mean of the last 20 non-silent inputs", () => {
  const history = new LevelHistory();
  close(history.rmsFactor(), Math.sqrt(0.1), "before any input", 1e-12);
  const snap = (dry, wet) => ({ rms: { dry: [dry, dry], wet: [0, 0] }, peak: { dry: [0, 0], wet: [wet, wet / 2] } });

  for (let i = 1; i <= 25; ++i) history.add(snap(i / 1000, i / 100));
  // values 6..25 thousandths remain: mean 15.5/1000
  assert.equal(history.rms.values.length, 20);
  close(history.rms.mean, 0.0155, "mean of the last 20", 1e-12);
  close(history.rmsFactor(), Math.sqrt(1.55), "factor", 1e-9);
  assert.deepEqual(history.levels.dry[0], [0.024, 0.025]);
  close(history.levels.wet[0][1], 1.4 * 0.25, "wet boosted", 1e-12);
  close(history.levels.wet[1][1], 1.4 * 0.125, "right wet boosted", 1e-12);

  // Silence moves the short histories but not the mean.
  history.add(snap(0, 0));
  close(history.rms.mean, 0.0155, "silence leaves the mean", 1e-12);
  assert.deepEqual(history.levels.dry[1], [0.025, 0]);

  assert.equal(LevelHistory.accepts({ rms: { dry: [0, 0] } }), false);
  assert.equal(LevelHistory.accepts(undefined), false);
  assert.equal(LevelHistory.accepts(snap(0, 0)), true);
});

// A source (blob or edge band) is drawn only from a wet level above zero, in the two frames the history
// keeps or in the snapshot about to be drawn; without one the geometry places nothing on the screen.
test("a frame places sources only while a wet level above zero is in the history or the snapshot", () => {
  const snap = (wet) => ({ rms: { dry: [0.3, 0.3] }, peak: { wet } });
  const cases = [
    ["silence from the start", [], [0, 0], false],
    ["dry input alone", [[0, 0]], [0, 0], false],
    ["a wet level in the snapshot", [], [0, 0.01], true],
    ["a wet level one frame back", [[0.2, 0]], [0, 0], true],
    ["a wet level two frames back", [[0.2, 0], [0, 0]], [0, 0], true],
    ["a wet level three frames back: out of the history", [[0.2, 0], [0, 0], [0, 0]], [0, 0], false],
    ["levels that are not numbers or below zero", [[Number.NaN, -1]], [Number.NaN, -0.5], false],
    ["a level sent as text", [], ["0.2", 0], true],
  ];
  for (const [what, before, wet, expected] of cases) {
    const history = new LevelHistory();
    for (const levels of before) history.add(snap(levels));
    assert.equal(history.placesSources(snap(wet)), expected, what);
  }
});

test("a picture fed the same frame stops drawing once its trails have faded, and draws again on any change", () => {
  const picture = new StillPicture();
  const silence = JSON.stringify([[0, 0], [0, 0]]);
  const drawn = (key, frames) => {
    let count = 0;
    for (let i = 0; i < frames; ++i) if (!picture.still(key)) ++count;
    return count;
  };
  // The first frame and the ones that fade its trails are drawn; then nothing more.
  assert.equal(drawn(silence, STILL_AFTER_FRAMES + 1), STILL_AFTER_FRAMES);
  assert.equal(drawn(silence, 500), 0);
  // Sound (or a geometry or size change) draws at once and for as long again once it holds still.
  const tone = JSON.stringify([[0.1, 0.1], [0.2, 0.2]]);
  assert.equal(drawn(tone, 1), 1);
  assert.equal(drawn(tone, 100), STILL_AFTER_FRAMES - 1);
  assert.equal(drawn(silence, 100), STILL_AFTER_FRAMES);
  // The trails fade by a fifth a frame: by the last frame drawn they are below a thousandth.
  assert.ok(0.8 ** STILL_AFTER_FRAMES < 0.001);
});
