// The product's page object: registers a control for each host parameter the page shows and draws the
// visualisation screen, a vector background that follows the geometry parameters and a canvas that
// glows with the meter snapshots of "juce::draw". Page thread only.
import { html, svg } from "/lib/js/lit.min.js";
import * as StackBlur from "/lib/js/stackBlur.js";
import { Plugin } from "/lib/js/ZK.js";
import { JuceButtonParam, JuceDiscreteParam, JuceRadioParam, JuceRotaryParam } from "/lib/js/ZK/JuceParam.js";
import { PageEvent, ScreenParameters } from "/lib/js/ZK/PageProtocol.js";
import {
  ACCENT,
  LevelHistory,
  StillPicture,
  arcColour,
  backgroundGeometry,
  computeAzimuthRange,
  interpolateHistory,
  sourceAzimuths,
} from "./TWVGeometry.js";

// Drawing constants of the canvas frame.
const WIDTH_MODIFIER_POWER = 4;
const RADIUS_BOOST = 4.5;
const ALPHA_BOOST = 1.0;
const VALUE_BOOST = 1.66;
const CONTOUR_VALUE_POWER = 0.8;
const CONTOUR_BOOST = 5;
const BLUR_SHARE = 0.06;
const NOISE_ALPHA = 0.55;
// The glow is drawn at a third of the screen's pixels: its blur spans 6 % of the width, so nothing finer
// than a few of those pixels is left of it, and filling, blurring and reading it back cost a ninth. The
// grain on top of it is drawn at the screen's own resolution.
const GLOW_RESOLUTION = 1 / 3;

// Blob profiles by pass: colour-stop strengths along the radius, the share of the accent colour, and the
// strongest alpha a blob takes. Blob alphas are kept in steps of 1/ALPHA_STEPS.
export const BLOBS = {
  1: { stops: [[0, 0.33], [0.2, 0.2], [0.33, 0.1], [1, 0]], colour: 0.6, strongest: 1.0 },
  2: { stops: [[0, 0.5], [0.2, 0.1], [0.66, 0]], colour: 0.5, strongest: 1.1 },
};
const ALPHA_STEPS = 1024;
const UNIT_CIRCLE = new Path2D();
UNIT_CIRCLE.arc(0, 0, 1, 0, 2 * Math.PI);

const icon = (viewBox, content) => ({
  innerHTML: html`<svg viewBox=${viewBox} width="300" height="140" preserveAspectRatio="xMidYMid meet">${content}</svg>`,
});
const cutPath = (matrix) =>
  icon("0 0 300 100", svg`<g transform="translate(150 50) matrix(${matrix}) translate(-150 -50)">
    <path d="M 260 110 L 102.5 110 L 40 10"></path></g>`);
const HIGH_CUT_ICON = cutPath("-1, 0, 0, -1, 0, 0");
const LOW_CUT_ICON = cutPath("1, 0, 0, -1, 0, 0");
const MID_BAND_ICON = icon(
  "0 0 300 120",
  svg`<polyline points="50 60 90 60 122.5 110 177.5 110 210 60 250 60"></polyline>
    <polyline points="90 60 122.5 10 177.5 10 210 60"></polyline>`,
);

// The blur reads the canvas back every frame: the first context request fixes the attributes, so every
// request asks for a context kept in memory where reading is cheap.
const vizContext = (canvas) => canvas?.getContext("2d", { willReadFrequently: true });

const rgb = (scale) => ACCENT.map((c) => c * scale).join(", ");

// The blobs of one pass and alpha on the unit circle, made once: a frame draws hundreds of blobs, and
// building a gradient and parsing its colours for each cost more than drawing it. The alpha stays in the
// stops: a faint gradient faded by globalAlpha instead paints less light than its own faint stops would.
const blobGradients = { 1: new Map(), 2: new Map() };
let gradientMaker;
function blobGradient(pass, step) {
  let gradient = blobGradients[pass].get(step);
  if (!gradient) {
    const { stops, colour } = BLOBS[pass];
    gradientMaker ??= document.createElement("canvas").getContext("2d");
    gradient = gradientMaker.createRadialGradient(0, 0, 0, 0, 0, 1);
    for (const [at, strength] of stops)
      gradient.addColorStop(at, `rgba(${rgb(colour)}, ${(strength * step) / ALPHA_STEPS})`);
    blobGradients[pass].set(step, gradient);
  }
  return gradient;
}

// Draws the blob of `pass` at (x, y), of radius `size` and alpha `alpha` (at most the pass's strongest), in
// units of `base`, the canvas's transform (a DOMMatrix without rotation). The transform is left placed on
// the blob.
export function drawBlob(context, base, pass, x, y, size, alpha) {
  // A level that is not a number draws nothing, as a gradient would refuse its colours.
  const step = Math.round(Math.min(alpha, BLOBS[pass].strongest) * ALPHA_STEPS);
  if (!(step > 0) || !Number.isFinite(size)) return;
  context.fillStyle = blobGradient(pass, step);
  context.setTransform(base.a * size, 0, 0, base.d * size, base.a * x + base.e, base.d * y + base.f);
  context.fill(UNIT_CIRCLE);
}

// Maps [-1, 1] on both axes onto the canvas.
const fitUnitSquare = (canvas, context) =>
  context?.setTransform(canvas.width / 2, 0, 0, canvas.height / 2, canvas.width / 2, canvas.height / 2);

// Gives the canvas a new size with its picture scaled into it, where assigning the size alone would clear
// it.
function resizeKeepingPicture(canvas, width, height) {
  if (canvas.width === width && canvas.height === height) return;
  const picture = document.createElement("canvas");
  [picture.width, picture.height] = [canvas.width, canvas.height];
  picture.getContext("2d").drawImage(canvas, 0, 0);
  [canvas.width, canvas.height] = [width, height];
  vizContext(canvas).drawImage(picture, 0, 0, width, height);
}

export default class TWVPlugin extends Plugin {
  constructor() {
    super();
    const add = (id, Kind, options) => this.addParameter(id, new Kind(options));
    add("sphere", JuceRadioParam, { name: "Sphere" });
    add("azimuth", JuceRotaryParam, { name: "Azimuth", label: "Azim", width: 1.0, digital: true, center: 0.5 });
    add("elevation", JuceRotaryParam, { name: "Elevation", label: "Elev", digital: true, center: 0.5 });
    add("width", JuceRotaryParam, { name: "Width", digital: true });
    add("decay", JuceRotaryParam, { name: "Decay" });
    add("amount", JuceRotaryParam, { name: "Amount" });
    add("volume", JuceRotaryParam, { name: "Volume", precision: 1 });
    add("contour", JuceRadioParam, { name: "Contour" });
    add("style", JuceRotaryParam, {
      name: "Style",
      buttons: [
        { value: -50, label: "VINTAGE" },
        { value: 50, label: "MODERN" },
      ],
    });
    add("size", JuceRotaryParam, { name: "Size" });
    add("predelay", JuceRotaryParam, { name: "Predelay" });
    add("highcut", JuceRotaryParam, { name: "Highcut", label: HIGH_CUT_ICON, adaptUnit: true });
    add("lowcut", JuceRotaryParam, { name: "Lowcut", label: LOW_CUT_ICON, adaptUnit: true });
    add("midfreq", JuceRotaryParam, { name: "Mid-freq", label: "Hz", adaptUnit: true });
    add("midgain", JuceRotaryParam, { name: "Mid-gain", label: MID_BAND_ICON });
    add("modulation", JuceButtonParam, { name: "Mod" });

    this.history = new LevelHistory();
    this.stillPicture = new StillPicture();
    this.stillFrameTold = undefined; // the number of the snapshot the screen last said it was still on
    this.levels = this.history.levels;
    this.rms = this.history.rms;
    this.img = { noise: new Image() };
    this.img.noise.src = "/img/noise.jpg";
    this.glow = document.createElement("canvas");
    // The offset of the grain last shown on the screen; none before the first frame.
    this.grain = undefined;
  }

  usesPrograms() {
    return true;
  }

  onLoad() {}

  computeAzimuthRange(sphere, widthFactor) {
    return computeAzimuthRange(sphere, widthFactor);
  }

  // The screen's geometry, by parameter id: the parameters of the protocol's list, which the plug-in also
  // reads to know when the screen changes. A choice counts by its whole step.
  _geometry() {
    const geometry = {};
    for (const name of ScreenParameters) {
      const param = this.findParameterByName(name);
      const value = Number(param.value) || 0;
      geometry[param.id] = param instanceof JuceDiscreteParam ? Math.round(value) : value;
    }
    return geometry;
  }

  // The background follows at once, in the rendering the change itself causes: a frame requested for it
  // would be a second rendering of the page for each change. The glow is drawn again only where it shows
  // sources, which the geometry moves; without them it is the same picture wherever they would be.
  onParameterChange(param) {
    if (ScreenParameters.includes(param.name)) {
      this._drawBackground();
      if (LevelHistory.accepts(this.lastData) && this.history.placesSources(this.lastData)) this.UI.redraw();
    }
    this.checkCurrentProgramState();
  }

  // The screen may have been resized, and so cleared; a still picture is not drawn again by the frames, so
  // the screen is shown again from the glow, which keeps its picture at its new size.
  onResize() {
    this.UI.updateLayout();
    const canvas = document.getElementById("viz");
    if (canvas) {
      const context = vizContext(canvas);
      fitUnitSquare(canvas, context);
      const glowSize = (side) => Math.max(1, Math.round(side * GLOW_RESOLUTION));
      resizeKeepingPicture(this.glow, glowSize(canvas.width), glowSize(canvas.height));
      fitUnitSquare(this.glow, vizContext(this.glow));
      if (this.grain) this._show(context);
    }
    this.updateVisualisationBackground();
  }

  updateVisualisationBackground() {
    this._drawBackground();
    this.UI.redraw();
  }

  // Writes only what differs from what the screen shows: an unchanged gradient stop rewritten would
  // repaint every line drawn with it.
  _drawBackground() {
    const arcs = document.getElementById("arcs");
    if (arcs) {
      const geometry = backgroundGeometry(this._geometry());
      const set = (element, name, value) => {
        if (element && element.getAttribute(name) !== String(value)) element.setAttribute(name, value);
      };
      const setAll = (selector, name, value) => document.querySelectorAll(selector).forEach((e) => set(e, name, value));
      const angle = `${geometry.angle}deg`;
      if (arcs.style.getPropertyValue("--angle") !== angle) arcs.style.setProperty("--angle", angle);
      set(document.getElementById("left"), "d", geometry.left);
      set(document.getElementById("right"), "d", geometry.right);
      if (arcs.classList.contains("dashed") !== geometry.dashed) arcs.classList.toggle("dashed", geometry.dashed);
      const [arcInner, arcOuter] = geometry.arcAlphas;
      setAll(".arcs-gradient-inner", "stop-color", arcColour(arcInner));
      setAll(".arcs-gradient-outer", "stop-color", arcColour(arcOuter));
      const [gridInner, gridOuter] = geometry.gridOpacities;
      setAll(".grid-gradient-inner", "stop-opacity", gridInner);
      setAll(".grid-gradient-outer", "stop-opacity", gridOuter);
    }
  }

  // One frame of the glowing sound field; the previous frames fade rather than clear, leaving trails. The
  // grain is part of what fades, as it brightens the trails; the screen shows the glow with its grain at
  // full resolution. The glow takes the shown grain only as the next frame starts, so that between frames
  // it holds what the screen is shown from.
  onDraw() {
    const snapshot = this.lastData;
    if (document.hidden || !LevelHistory.accepts(snapshot)) return;
    const canvas = document.getElementById("viz");
    const context = vizContext(canvas);
    const glow = vizContext(this.glow);
    if (!context || !glow || canvas.width === 0) return;
    const geometry = this._geometry();
    // Without a source to place, a geometry knob's automation changes nothing here: the picture comes to
    // rest through it, and the plug-in is told so that it sends no meters for it.
    const placesSources = this.history.placesSources(snapshot);
    const drawnFrom = [snapshot.rms.dry, snapshot.peak.wet, placesSources && geometry, canvas.width, canvas.height];
    if (this.stillPicture.still(JSON.stringify(drawnFrom))) {
      // Told once per snapshot: the plug-in stops sending the same one until something changes.
      if (snapshot.frame !== this.stillFrameTold) {
        this.stillFrameTold = snapshot.frame;
        window.__JUCE__?.backend?.emitEvent(PageEvent.screenStill, { frame: snapshot.frame, placesSources });
      }
      return;
    }

    this.history.add(snapshot);
    const rmsFactor = this.history.rmsFactor();
    const { sphere, contour, width, azimuth, elevation } = geometry;
    const positions = sourceAzimuths(sphere, width, azimuth);

    if (this.grain) this._drawNoise(glow, this.grain);
    glow.globalCompositeOperation = "source-over";
    glow.fillStyle = "rgba(0, 0, 0, 0.2)";
    glow.fillRect(-1, -1, 2, 2);
    for (const pass of [1, 2]) {
      glow.globalCompositeOperation = pass === 1 ? "source-over" : "screen";
      for (const side of [0, 1]) this._drawBlobs(glow, pass, side, positions, width / 100, elevation, rmsFactor);
    }
    this._drawEdgeBands(glow, contour / 4, rmsFactor);
    StackBlur.canvasRGB(this.glow, 0, 0, this.glow.width, this.glow.height, BLUR_SHARE * this.glow.width);

    this.grain = [Math.random() * 0.2 - 0.1, Math.random() * 0.2 - 0.1];
    this._show(context);
  }

  // The screen: the glow, with the grain of the last frame.
  _show(context) {
    context.globalCompositeOperation = "copy";
    context.drawImage(this.glow, -1, -1, 2, 2);
    this._drawNoise(context, this.grain);
  }

  _drawBlobs(context, pass, side, positions, w, elevation, rmsFactor) {
    const begin = positions[side];
    const end = positions[side + 4];
    const e = 1 - Math.abs(elevation) / 90;
    const range = Math.abs(end - begin) * e;
    const steps = Math.max(3, range / 2);
    const rho = 0.85 * e;
    const direction = side === 0 ? -1 : 1;
    const offset = pass === 1 ? range * w * 0.4 * direction : 0;
    const m = (pass - 1) * (1 - range / 180) ** WIDTH_MODIFIER_POWER;
    const { dry, wet } = this.levels;
    const base = context.getTransform();

    for (let i = 0; i <= steps; ++i) {
      const t = i / steps;
      const z = (end - begin + offset) * (1 - t) + begin - offset / 2;
      const l0 = interpolateHistory(dry[0], t);
      const l1 = interpolateHistory(dry[1], t);
      const b = (1 + Math.sin((t - 0.5) * Math.PI)) / 2;
      const share = l0 + l1 > 0 ? (side === 0 ? l0 : l1) / (l0 + l1) : 1;
      const balance = b * share + (1 - b);
      const v = (VALUE_BOOST * balance * 1000 * interpolateHistory(wet[side], t)) / rmsFactor;
      const radiusModifier = Math.min(10, 1.5 * v ** (0.33 / pass)) + (pass === 2 ? RADIUS_BOOST * m : 0);
      const alpha = (1 + ALPHA_BOOST * m) * 0.1 * v ** (pass === 1 ? 0.33 : 0.66);
      const radians = (z * Math.PI) / 180;
      const x = rho * Math.sin(radians);
      const y = -rho * Math.cos(radians);
      const size = 0.03 * (1 + radiusModifier) * (pass === 1 ? 2 : 1);
      drawBlob(context, base, pass, x, y, size, alpha);
    }
    context.setTransform(base);
  }

  // A band whose strength is not a number (one value in a history) gets no stops and paints nothing.
  _band(context, x0, y0, x1, y1, strength, c) {
    const gradient = context.createLinearGradient(x0, y0, x1, y1);
    const alpha = 0.8 * strength ** 0.5;
    if (Number.isFinite(alpha)) {
      const colour = rgb(0.045 + 0.03 * c);
      gradient.addColorStop(0, `rgba(${colour}, ${alpha})`);
      gradient.addColorStop(0.5, `rgba(${colour}, ${0.3 * alpha})`);
      gradient.addColorStop(1, "rgba(0, 0, 0, 0)");
    }
    return gradient;
  }

  _drawEdgeBands(context, c, rmsFactor) {
    const thickness = 0.5 + 1.2 * c;
    const [left, right] = this.levels.wet;
    const strength = (a, b) => ((((a + b) / 2) ** CONTOUR_VALUE_POWER) * CONTOUR_BOOST) / rmsFactor;
    context.globalCompositeOperation = "lighter";
    const top = strength(left[1], right[1]);
    const bottom = strength(left[0], right[0]);
    context.fillStyle = this._band(context, 0, -1, 0, -1 + thickness, top, c);
    context.fillRect(-1, -1, 2, thickness);
    context.fillStyle = this._band(context, 0, 1, 0, 1 - thickness, bottom, c);
    context.fillRect(-1, 1 - thickness, 2, thickness);
    context.fillStyle = this._band(context, -1, 0, -1 + thickness, 0, strength(left[0], left[1]), c);
    context.fillRect(-1, -1, thickness, 2);
    context.fillStyle = this._band(context, 1, 0, 1 - thickness, 0, strength(right[0], right[1]), c);
    context.fillRect(1 - thickness, -1, thickness, 2);
  }

  // The grain moves with a small jitter per frame.
  _drawNoise(context, [ox, oy]) {
    const noise = this.img.noise;
    if (noise.complete && noise.naturalWidth > 0) {
      context.globalAlpha = NOISE_ALPHA;
      context.globalCompositeOperation = "color-dodge";
      context.drawImage(noise, ox - 1.1, oy - 1.1, 2.2, 2.2);
      context.drawImage(noise, ox - 1.1, oy - 1.1, 2.2, 2.2);
    }
    context.globalCompositeOperation = "source-over";
    context.globalAlpha = 1;
  }
}
