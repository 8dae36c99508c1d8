// Reading PNG screenshots, for tests that must tell a drawn page from a blank one, or one picture of a
// control from another.
import { readFileSync } from "node:fs";
import { inflateSync } from "node:zlib";
import assert from "node:assert/strict";

// The pixels of an 8-bit, non-interlaced PNG (grey, RGB, grey+alpha or RGBA): { width, height,
// channels, data } with `data` the samples row after row.
export function readPng(png) {
  const bytes = typeof png === "string" ? readFileSync(png) : png;
  assert.equal(bytes.toString("latin1", 1, 4), "PNG", "not a PNG");
  let width = 0, height = 0, channels = 0;
  const idat = [];
  for (let at = 8; at < bytes.length; ) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, "8-bit samples");
      assert.equal(body[12], 0, "not interlaced");
      channels = { 0: 1, 2: 3, 4: 2, 6: 4 }[body[9]];
      assert.ok(channels, `colour type ${body[9]}`);
    } else if (type === "IDAT") idat.push(body);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const data = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = data.subarray(y * stride, (y + 1) * stride);
    const previous = y > 0 ? data.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? row[i - channels] : 0;
      const b = previous[i];
      const c = i >= channels ? previous[i - channels] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      row[i] = (line[i] + predictor) & 0xff;
    }
  }
  return { width, height, channels, data };
}

// Distinct colours of a PNG (every third pixel of each row).
export function pngColours(png) {
  const { width, height, channels, data } = readPng(png);
  const colours = new Set();
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; x += 3) {
      const i = (y * width + x) * channels;
      colours.add(channels >= 3 ? (data[i] << 16) | (data[i + 1] << 8) | data[i + 2] : data[i]);
    }
  return colours.size;
}

// The share of pixels (0 to 1) whose colour differs by more than `threshold` (the largest of the
// channel differences) between two PNGs of the same size.
export function differingShare(pngA, pngB, threshold = 24) {
  const a = readPng(pngA);
  const b = readPng(pngB);
  assert.deepEqual([a.width, a.height, a.channels], [b.width, b.height, b.channels], "pictures of one size");
  const colourChannels = Math.min(a.channels, 3);
  let differing = 0;
  for (let p = 0; p < a.width * a.height; ++p) {
    let largest = 0;
    for (let c = 0; c < colourChannels; ++c)
      largest = Math.max(largest, Math.abs(a.data[p * a.channels + c] - b.data[p * b.channels + c]));
    if (largest > threshold) differing += 1;
  }
  return differing / (a.width * a.height);
}

// The most common colour of a PNG's pixels, optionally of the rows [top, bottom) only: { rgb: [r, g, b],
// share } with `share` its part (0 to 1) of the pixels counted.
export function commonestColour(png, { top = 0, bottom = Infinity } = {}) {
  const { width, height, channels, data } = readPng(png);
  assert.ok(channels >= 3, "a colour picture");
  const counts = new Map();
  const last = Math.min(bottom, height);
  for (let p = top * width; p < last * width; ++p) {
    const i = p * channels;
    const key = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  const [key, count] = [...counts].reduce((best, entry) => (entry[1] > best[1] ? entry : best));
  return { rgb: [key >> 16, (key >> 8) & 0xff, key & 0xff], share: count / ((last - top) * width) };
}
