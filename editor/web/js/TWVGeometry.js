// The numbers behind the visualisation screen: source spans per Sphere step, the background arcs, the
// colours by Sphere and Contour, the level histories fed by the meter snapshots and their
// interpolation. Pure functions and plain data, no DOM. Page thread only.

export const ACCENT = [235, 118, 11];

// [inner, outer] spans in degrees by Sphere step, before the width factor.
const AZIMUTH_SPANS = [
  [11, 30],
  [15, 65],
  [25, 115],
  [35, 135],
];

// Alpha of the arc gradient [inner, outer] by Sphere step.
export const ARC_ALPHAS = [
  [1, 0.1],
  [0.9, 0.25],
  [0.55, 0.9],
  [0.25, 1],
];

// Opacity of the grid gradient stops [inner, outer] by Contour step.
export const GRID_OPACITIES = [
  [0.15, 0.15],
  [0.2, 0.3],
  [0.3, 0.4],
  [0.33, 0.65],
];

export function computeAzimuthRange(sphere, widthFactor) {
  const spans = AZIMUTH_SPANS[sphere];
  return spans ? [spans[0] * widthFactor, spans[1] * widthFactor] : [0, 0];
}

export function arcColour(alpha) {
  return `rgba(${ACCENT[0]}, ${ACCENT[1]}, ${ACCENT[2]}, ${0.86 * alpha})`;
}

// Point of the fraction f of a turn on a circle of radius r around the screen centre (50, 50), with
// f measured clockwise from the bottom (0.5 is the top).
export function arcPoint(f, r) {
  return [50 + r * Math.sin(-2 * Math.PI * f), 50 + r * Math.cos(2 * Math.PI * f)];
}

// Relative radius q (1 on the horizontal plane) to the radius in view-box units; never quite 0, so
// the arc stays visible at the poles.
export function arcRadius(q) {
  return 50 * Math.max(0.85 * q, 0.01);
}

export function arcPath(f1, f2, q) {
  const r = arcRadius(q);
  const [x1, y1] = arcPoint(f1, r);
  const [x2, y2] = arcPoint(f2, r);
  const large = Math.abs(f2 - f1) > 0.5 ? 1 : 0;
  const sweep = f2 < f1 ? 0 : 1;
  return `M ${x1} ${y1} A ${r} ${r} 0 ${large} ${sweep} ${x2} ${y2}`;
}

// Everything the background layer shows for one set of the five geometry parameters.
export function backgroundGeometry({ sphere, contour, width, azimuth, elevation }) {
  const [r0, r1] = computeAzimuthRange(sphere, width / 100);
  const q = (90 - Math.abs(elevation)) / 90;
  const outer = Math.max(r1, 0.5);
  return {
    angle: Math.round(azimuth),
    left: arcPath(0.5 - r0 / 360, 0.5 - outer / 360, q),
    right: arcPath(0.5 + r0 / 360, 0.5 + outer / 360, q),
    dashed: elevation < 0,
    arcAlphas: ARC_ALPHAS[sphere] ?? ARC_ALPHAS[0],
    gridOpacities: GRID_OPACITIES[contour] ?? GRID_OPACITIES[0],
  };
}

// Azimuths of the six sources (even: left, odd: right; 0/1 inner pair, 4/5 outer pair). The spans are
// widened by 7 degrees per unit of width at both ends.
export function sourceAzimuths(sphere, width, azimuth) {
  const w = width / 100;
  const [base0, base1] = computeAzimuthRange(sphere, w);
  const r0 = base0 - 7 * w;
  const r1 = base1 + 7 * w;
  return Array.from({ length: 6 }, (_, i) => azimuth + (i % 2 === 0 ? -1 : 1) * (r0 + ((r1 - r0) * Math.floor(i / 2)) / 2));
}

// Linear interpolation over a short history placed at 1/(n+1) .. n/(n+1), falling to 0 at both ends.
export function interpolateHistory(history, p) {
  const n = history.length;
  const k = n + 1;
  const j = Math.floor(p * k);
  const u = 1 - ((p * k) % 1);
  const before = j > 0 && j <= n ? history[j - 1] * u : 0;
  const after = j >= 0 && j < n ? history[j] * (1 - u) : 0;
  return before + after;
}

export const WET_BOOST = 1.4;

// Frames after which a picture drawn from the same levels and geometry no longer changes but for its grain:
// the trails fade by a fifth a frame (0.8^32 < 0.001) and the level history holds only what came last.
export const STILL_AFTER_FRAMES = 32;

// Tells a frame that would draw what is on the screen already, so that a page fed the same meters (no sound
// playing while the host's engine runs) stops drawing until something it shows changes.
export class StillPicture {
  constructor() {
    this.key = undefined;
    this.repeats = 0;
  }

  // True once `key` (what the frame is drawn from) has come STILL_AFTER_FRAMES times after its first.
  still(key) {
    if (key === this.key) this.repeats = Math.min(this.repeats + 1, STILL_AFTER_FRAMES);
    else {
      this.key = key;
      this.repeats = 0;
    }
    return this.repeats >= STILL_AFTER_FRAMES;
  }
}

// The screen's memory of the meters: the last two dry RMS and boosted wet peak values per channel,
// and the running mean of the last 20 non-silent input levels.
export class LevelHistory {
  constructor() {
    this.levels = { numSamples: 2, dry: [[], []], wet: [[], []] };
    this.rms = { numSamples: 20, values: [], mean: 0 };
  }

  static accepts(snapshot) {
    return Array.isArray(snapshot?.rms?.dry) && Array.isArray(snapshot?.peak?.wet);
  }

  // Silence is not recorded, so pauses do not pull the mean input level down.
  add(snapshot) {
    const { levels, rms } = this;
    let sum = 0;
    for (let c = 0; c < 2; ++c) {
      const dry = Number(snapshot.rms.dry[c]) || 0;
      sum += dry / 2;
      this._push(levels.dry[c], dry, levels.numSamples);
      this._push(levels.wet[c], WET_BOOST * (Number(snapshot.peak.wet[c]) || 0), levels.numSamples);
    }
    if (sum > 0) {
      rms.values.push(sum);
      rms.mean += sum / rms.numSamples;
      if (rms.values.length > rms.numSamples) rms.mean -= rms.values.shift() / rms.numSamples;
    }
  }

  // Whether a frame drawn now would place any source on the screen: only a wet level above zero, in the
  // history or in `snapshot`, draws one (a blob or an edge band). Without one the picture is its fading
  // trails and grain alone, the same wherever the geometry puts the sources.
  placesSources(snapshot) {
    const above = (value) => Number(value) > 0;
    return this.levels.wet.some((channel) => channel.some(above)) || snapshot.peak.wet.some(above);
  }

  rmsFactor() {
    return Math.max(0.1, 100 * this.rms.mean) ** 0.5;
  }

  _push(list, value, limit) {
    list.push(value);
    while (list.length > limit) list.shift();
  }
}
