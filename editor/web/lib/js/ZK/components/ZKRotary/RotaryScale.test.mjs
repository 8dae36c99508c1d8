import assert from "node:assert/strict";
import { test } from "node:test";
import {
  angleToValue, valueToAngle, limitAngle, dragAngle, roundAngle, formatValue, formatNumber, readTypedValue,
} from "/lib/js/ZK/components/RotaryScale.js";

const frequency = { min: 20, max: 20000, width: 0.8, exponent: 2 };
const decay = { min: 0, max: 100, width: 0.8, exponent: 1 };
const azimuth = { min: -180, max: 180, width: 1.0, exponent: 1 };

// Drags a knob from `value` by the vertical moves in `moves` (pixels, up is negative) as the element does.
function drag(range, value, moves, fine = false) {
  let running = valueToAngle(value, range);
  let angle = running;
  for (const dy of moves) {
    running = dragAngle(running, dy, fine);
    angle = roundAngle(limitAngle(running, range.width));
  }
  return angleToValue(angle, range);
}

test("a square-law knob is at a quarter of its span in the middle of its travel", () => {
  assert.equal(angleToValue(0, frequency), 5015);
  assert.ok(Math.abs(valueToAngle(5015, frequency)) < 1e-12);
});

test("dragging maps pixels to the travel: 72 px up takes a 0..100 knob from 50 to 75, Shift is five times finer", () => {
  assert.ok(Math.abs(drag(decay, 50, [-72]) - 75) < 1e-9);
  assert.ok(Math.abs(drag(decay, 50, [-72], true) - 55) < 1e-9);
  assert.ok(Math.abs(drag(decay, 50, [-36, -36]) - 75) < 1e-9);
});

test("a knob stops at its ends, and the pointer must come back as far before it moves again", () => {
  assert.equal(drag(decay, 90, [-100]), 100);
  // From 90, 28.8 px reach the top end; 100 px up, then 71 px back down: still at the end.
  assert.equal(drag(decay, 90, [-100, 71]), 100);
  assert.ok(drag(decay, 90, [-100, 72]) < 100);
});

test("a full-turn knob wraps past 180 to -180 and both sides meet at the same screen angle", () => {
  assert.ok(Math.abs(drag(azimuth, 180, [-4]) - -176.0004) < 1e-9);
  assert.equal(limitAngle(0.5, 1.0), -0.5);
  assert.equal(valueToAngle(180, azimuth) - valueToAngle(-180, azimuth), 1); // one full turn apart
});

test("values outside the range are clamped to the nearest end", () => {
  assert.equal(valueToAngle(-5, decay), -0.4);
  assert.equal(valueToAngle(500, decay), 0.4);
});

test("the value text rounds halves upward, keeps the sign of small negatives and separates letter units", () => {
  const cases = [
    [2550, { adaptUnit: true, unit: "Hz", separateUnit: true }, "2.6 kHz"],
    [50, { unit: "%" }, "50%"],
    [-0.5, { precision: 1, unit: "dB", separateUnit: true }, "-0.5 dB"],
    [-0.4, { precision: 1 }, "-0.4"],
    [-0.04, { precision: 1 }, "0.0"],
    [0.05, { adaptUnit: true, unit: "s", separateUnit: true }, "50.0 ms"],
    [999, { adaptUnit: true, unit: "Hz", separateUnit: true }, "999 Hz"],
    [2.5, { precision: 0 }, "3"],
    [-2.5, { precision: 0 }, "-2"],
    [12.345, { precision: 2, unit: "&deg;" }, "12.35&deg;"],
  ];
  for (const [value, options, text] of cases) assert.equal(formatValue(value, options), text, `${value} ${JSON.stringify(options)}`);
  assert.equal(formatNumber(1.25, 1), "1.3");
});

// [text, parameter, value read or NaN when refused]
const PREDELAY = { unit: "ms", min: 0, max: 500 };
const MID_FREQ = { unit: "Hz", adaptUnit: true, min: 100, max: 10000 };
const AZIMUTH = { unit: "\u00b0", min: -180, max: 180 };
const TYPED = [
  ["123.4", PREDELAY, 123.4],
  ["123.4 ms", PREDELAY, 123.4],
  [" 123.4ms ", PREDELAY, 123.4],
  ["123.4 MS", PREDELAY, 123.4],
  ["1,5", PREDELAY, 1.5],
  ["1,50", PREDELAY, 1.5],
  ["1,5000", PREDELAY, 1.5],
  ["1.500", PREDELAY, 1.5],
  ["500 MS", PREDELAY, 500],
  // A comma before three digits may group thousands; two separators group them one way or the other.
  ["1,500", PREDELAY, NaN],
  ["0,250 ms", PREDELAY, NaN],
  ["1.500,5", PREDELAY, NaN],
  ["1,000,000", PREDELAY, NaN],
  ["1..5", PREDELAY, NaN],
  [".5", PREDELAY, 0.5],
  ["500", PREDELAY, 500],
  ["0", PREDELAY, 0],
  ["500.0123.4", PREDELAY, NaN],
  ["abc", PREDELAY, NaN],
  ["", PREDELAY, NaN],
  ["-", PREDELAY, NaN],
  ["1e9", PREDELAY, NaN],
  ["-5", PREDELAY, NaN],
  ["500.1", PREDELAY, NaN],
  ["123.4 s", PREDELAY, NaN],
  ["123.4 ms ms", PREDELAY, NaN],
  ["12 3", PREDELAY, NaN],
  ["2.6 kHz", MID_FREQ, 2600],
  ["2.6 KHz", MID_FREQ, 2600],
  ["2.6 khz", MID_FREQ, 2600],
  ["2.6 KHZ", MID_FREQ, 2600],
  ["2550 HZ", MID_FREQ, 2550],
  ["2550 Hz", MID_FREQ, 2550],
  ["2.6 MHz", MID_FREQ, NaN],
  ["2.6 k", MID_FREQ, NaN],
  ["-45\u00b0", AZIMUTH, -45],
  ["-181", AZIMUTH, NaN],
  ["50 %", { min: -50, max: 50 }, NaN],
];

test("typed text is read as one number in range, with or without the parameter's unit, or refused", () => {
  for (const [text, parameter, expected] of TYPED) {
    const read = readTypedValue(text, parameter);
    const what = `${JSON.stringify(text)} for ${JSON.stringify(parameter)} reads ${read}`;
    if (Number.isNaN(expected)) assert.ok(Number.isNaN(read), what);
    else assert.ok(Math.abs(read - expected) < 1e-9, what);
  }
});
