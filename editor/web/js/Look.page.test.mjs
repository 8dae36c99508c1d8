// What the product page shows, compared picture against picture in Chromium against the real plug-in:
// the knobs' marks, the screen's grid, the modulation glow, the blur canvas's reading mode, and the
// still screen through a resize.
import assert from "node:assert/strict";
import { test } from "node:test";
import { useBootedPage } from "#page-session";
import { setWindowSize } from "#page-controls";
import { differingShare } from "../../../tests/editor/web/pngColours.mjs";

const booted = useBootedPage(["Decay", "Highcut", "Contour", "Mod"]);
const { index } = booted;

// The host sets the parameter; waits until the page's control shows it and has painted.
async function hostSets(name, id, value) {
  await booted.session.setParameter(index[name], value);
  await booted.page.waitForFunction(
    ([i, v]) => Math.abs(document.querySelector("zk-layout").plugin.getParameter(i).value - v) < 1e-3,
    [id, value],
    { timeout: 20000 },
  );
  await booted.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// A picture of the element alone, with the pointer away (a hovered knob shows its value) and
// transitions finished.
async function picture(selector) {
  await booted.page.mouse.move(1, booted.page.viewportSize().height - 1);
  return booted.page.locator(selector).screenshot({ animations: "disabled" });
}

// A meter snapshot of sound playing, which lights the screen.
const LOUD = { peak: { dry: [0.4, 0.4], wet: [0.05, 0.04] }, rms: { dry: [0.02, 0.03], wet: [0.01, 0.01] } };

const range = (id) =>
  booted.page.evaluate((i) => {
    const p = document.querySelector("zk-layout").plugin.getParameter(i);
    return [p.min, p.max];
  }, id);

// [look, host name, element id]: Decay has the large look, Highcut the small one of the equaliser.
const KNOB_LOOKS = [["qlf", "Decay", "decay"], ["eq", "Highcut", "highcut"]];
for (const [look, name, id] of KNOB_LOOKS) {
  test(`the "${look}" knob shows its mark: it differs at its lowest, middle and highest value`, async () => {
    const [min, max] = await range(id);
    const pictures = [];
    for (const value of [min, (min + max) / 2, max]) {
      await hostSets(name, id, value);
      pictures.push([value, await picture(`#${id}`)]);
    }
    for (const [i, j] of [[0, 1], [1, 2], [0, 2]]) {
      const share = differingShare(pictures[i][1], pictures[j][1]);
      assert.ok(share > 0.02, `${name} at ${pictures[i][0]} and at ${pictures[j][0]}: ${(share * 100).toFixed(2)} % of the pixels differ`);
    }
  });
}

test("the screen's grid is SVG, drawn, and its strength follows Contour", async () => {
  const { page } = booted;
  const grid = await page.evaluate(() => {
    const SVG = "http://www.w3.org/2000/svg";
    const lines = [...document.querySelectorAll("#grid line")];
    const stops = [...document.querySelectorAll("#grid-gradient-vertical stop, #grid-gradient-horizontal stop")];
    return {
      lines: lines.length,
      stops: stops.length,
      notSvg: [...lines, ...stops].filter((e) => e.namespaceURI !== SVG).map((e) => e.localName),
      // A vertical line's box is 0 wide and 100 high, a horizontal one's the other way round.
      longestSides: lines.map((e) => {
        const box = e.getBBox?.();
        return box ? Math.max(box.width, box.height) : 0;
      }),
    };
  });
  assert.equal(grid.lines, 6);
  assert.equal(grid.stops, 12);
  assert.deepEqual(grid.notSvg, []);
  assert.ok(grid.longestSides.every((side) => side > 99), JSON.stringify(grid.longestSides));

  // The canvas on top glows with the meters; only the vector background is compared.
  await page.evaluate(() => (document.getElementById("viz").style.visibility = "hidden"));
  try {
    const pictures = [];
    for (const contour of [0, 3]) {
      await hostSets("Contour", "contour", contour);
      pictures.push(await picture("#screen-background"));
    }
    const share = differingShare(pictures[0], pictures[1], 4);
    assert.ok(share > 0.003, `Contour I and IIII: ${(share * 100).toFixed(2)} % of the screen's pixels differ`);
  } finally {
    await page.evaluate(() => (document.getElementById("viz").style.visibility = ""));
  }
});

test("Mod on makes each of the four reverb knobs glow", async () => {
  const knobs = ["size", "decay", "style", "predelay"];
  const pictures = {};
  for (const on of [0, 1]) {
    await hostSets("Mod", "modulation", on);
    assert.equal(await booted.page.evaluate(() => document.body.classList.contains("modulation_on")), on === 1);
    for (const id of knobs) (pictures[id] ??= []).push(await picture(`#${id}`));
  }
  for (const id of knobs) {
    const share = differingShare(pictures[id][0], pictures[id][1], 8);
    assert.ok(share > 0.02, `${id}: Mod on changes ${(share * 100).toFixed(2)} % of the knob's pixels`);
  }
  await hostSets("Mod", "modulation", 0);
});

test("the blur canvas is read back without a warning: its context reads frequently", async () => {
  const { page, session } = booted;
  const attributes = await page.evaluate((loud) => {
    const plugin = document.querySelector("zk-layout").plugin;
    for (let i = 0; i < 3; ++i) {
      window.__JUCE__.backend.emitByBackend("juce::draw", loud);
      plugin.onDraw();
    }
    return document.getElementById("viz").getContext("2d").getContextAttributes();
  }, LOUD);
  assert.equal(attributes.willReadFrequently, true);
  assert.deepEqual(session.consoleLines.filter((line) => /willReadFrequently/.test(line)), []);
});

test("stepping through the factory programs with the header's arrows shows none of them modified", async () => {
  const { page, session } = booted;
  const plugin = (fn) => page.evaluate(fn);
  const factory = await plugin(() => document.querySelector("zk-layout").plugin.getProgramCategory(0).items);
  assert.ok(factory.length > 2, "the plug-in lists factory programs");
  await plugin(() => document.querySelector("zk-layout").plugin.loadProgram({ type: 0, index: 0, force: true }));
  await page.waitForFunction((n) => document.querySelector("zk-layout").plugin.getCurrentProgram().name === n, factory[0]);
  const steps = [["next", factory[1]], ["next", factory[2]], ["previous", factory[1]]];
  for (const [arrow, name] of steps) {
    // Any moment the mark shows counts, not only the last.
    await page.evaluate(() => {
      const header = document.querySelector("zk-header");
      window.__everModified = false;
      window.__markWatch?.disconnect();
      window.__markWatch = new MutationObserver(() => {
        if (header.classList.contains("modified")) window.__everModified = true;
      });
      window.__markWatch.observe(header, { attributes: true, attributeFilter: ["class"] });
    });
    await page.click(`zk-header button.${arrow}`);
    await page.waitForFunction((n) => document.querySelector("zk-layout").plugin.getCurrentProgram().name === n, name);
    // Every value of the program has come back from the plug-in, and the mark has followed the last.
    await session.quiet();
    await session.headerMarkDecided();
    const shown = await page.evaluate(() => ({
      modified: window.__everModified || document.querySelector("zk-header").classList.contains("modified"),
      reload: getComputedStyle(document.querySelector("zk-header .reload")).display !== "none",
    }));
    assert.deepEqual(shown, { modified: false, reload: false }, `${arrow} to ${name}`);
  }
});

// The screen draws its blobs from gradients made once on the unit circle. A blob must still be what a
// gradient of its own paints, from a pixel across (most blobs on the glow's small canvas) to many, faint
// and strong, over the glow and onto it: a picture of the blob scaled down, for one, loses the bright
// middle that the gradient's own pixels sample, and the trails add that up to a dimmer screen.
test("a blob is what a radial gradient of its own alpha paints, at any size and strength", async () => {
  const cases = await booted.page.evaluate(async () => {
    const { BLOBS, drawBlob } = await import("/js/TWV.js");
    const { ACCENT } = await import("/js/TWVGeometry.js");
    const side = 64;
    const canvasWith = (paint) => {
      const canvas = document.createElement("canvas");
      canvas.width = canvas.height = side;
      const context = canvas.getContext("2d", { willReadFrequently: true });
      context.fillStyle = "rgb(40, 30, 20)";
      context.fillRect(0, 0, side, side);
      context.setTransform(side / 2, 0, 0, side / 2, side / 2, side / 2);
      paint(context);
      return context.getImageData(0, 0, side, side).data;
    };
    const results = [];
    for (const pass of [1, 2])
      for (const operation of ["source-over", "screen"])
        for (const sizePixels of [0.7, 1.5, 4, 20])
          for (const alpha of [0.02, 0.3, BLOBS[pass].strongest]) {
            const [x, y, size] = [0.13, -0.21, sizePixels / (side / 2)];
            const ours = canvasWith((context) => {
              context.globalCompositeOperation = operation;
              drawBlob(context, context.getTransform(), pass, x, y, size, alpha);
            });
            const own = canvasWith((context) => {
              context.globalCompositeOperation = operation;
              const { stops, colour } = BLOBS[pass];
              const gradient = context.createRadialGradient(x, y, 0, x, y, size);
              const rgb = ACCENT.map((c) => c * colour).join(", ");
              for (const [at, strength] of stops) gradient.addColorStop(at, `rgba(${rgb}, ${strength * alpha})`);
              context.fillStyle = gradient;
              context.beginPath();
              context.ellipse(x, y, size, size, 0, 0, 2 * Math.PI);
              context.fill();
            });
            let [sumOurs, sumOwn, worst] = [0, 0, 0];
            for (let i = 0; i < ours.length; i += 4)
              for (let c = 0; c < 3; ++c) {
                sumOurs += ours[i + c] - [40, 30, 20][c];
                sumOwn += own[i + c] - [40, 30, 20][c];
                worst = Math.max(worst, Math.abs(ours[i + c] - own[i + c]));
              }
            results.push({ pass, operation, sizePixels, alpha, sumOurs, sumOwn, worst });
          }
    return results;
  });
  for (const c of cases) {
    const what = JSON.stringify(c);
    assert.ok(c.worst <= 1, `a pixel differs by ${c.worst}: ${what}`);
    // Below a few levels a pixel's last step is the rasteriser's rounding, not the blob's.
    if (c.sumOwn >= 500) assert.ok(Math.abs(c.sumOurs - c.sumOwn) <= 0.02 * c.sumOwn, `the blob's light differs: ${what}`);
  }
  assert.ok(cases.some((c) => c.sumOwn > 1000), "the strong blobs light the canvas");
});

// The screen's picture, as the mean red of each cell of an 8 x 8 grid over the canvas (the glow is the
// accent orange), with the canvas's size.
const screenPicture = (page) =>
  page.evaluate(() => {
    const GRID = 8;
    const canvas = document.getElementById("viz");
    const { width, height } = canvas;
    const pixels = canvas.getContext("2d", { willReadFrequently: true }).getImageData(0, 0, width, height).data;
    const cells = new Array(GRID * GRID).fill(0);
    const counts = new Array(GRID * GRID).fill(0);
    for (let y = 0; y < height; ++y)
      for (let x = 0; x < width; ++x) {
        const cell = Math.floor((y * GRID) / height) * GRID + Math.floor((x * GRID) / width);
        cells[cell] += pixels[(y * width + x) * 4];
        counts[cell] += 1;
      }
    return { width, height, cells: cells.map((sum, i) => sum / counts[i]) };
  });

// [how the window changes, its new width and height, what the screen's size does]: only taller (the
// panel, held by the width, keeps its size and so does the screen), and narrower at the page's own shape.
const RESIZES = [["taller", 1200, 400, "same"], ["narrower", 1000, 274, "smaller"]];

// A host whose engine stops while sound plays sends its last meters again and again; the screen stops
// drawing once its picture no longer changes, and a resize must not leave it blank or faded.
test("a still screen keeps its picture through a resize of the window", async () => {
  const { page } = booted;
  const [width, height] = [page.viewportSize().width, page.viewportSize().height];
  try {
    for (const [how, newWidth, newHeight, size] of RESIZES) {
      await setWindowSize(page, width, height);
      // The host's own snapshots (silence) would replace the loud one: the page is held on it.
      await page.evaluate(async (loud) => {
        const { STILL_AFTER_FRAMES } = await import("/js/TWVGeometry.js");
        const plugin = document.querySelector("zk-layout").plugin;
        Object.defineProperty(plugin, "lastData", { configurable: true, get: () => loud, set: () => {} });
        for (let i = 0; i <= STILL_AFTER_FRAMES + 1; ++i) plugin.onDraw();
      }, LOUD);
      const before = await screenPicture(page);
      const light = (picture) => picture.cells.reduce((a, b) => a + b, 0);
      assert.ok(light(before) > 64 * 8, `${how}: the loud meters light the screen (${light(before).toFixed(0)})`);
      await setWindowSize(page, newWidth, newHeight);
      const after = await screenPicture(page);
      const sameSize = after.width === before.width && after.height === before.height;
      assert.equal(sameSize ? "same" : after.width < before.width ? "smaller" : "larger", size,
        `${how}: the screen went from ${before.width} x ${before.height} to ${after.width} x ${after.height}`);
      const moved = before.cells.reduce((sum, cell, i) => sum + Math.abs(cell - after.cells[i]), 0);
      assert.ok(moved <= 0.1 * light(before),
        `${how}: the picture moved by ${((moved / light(before)) * 100).toFixed(1)} % of its light ` +
          `(light before ${light(before).toFixed(0)}, after ${light(after).toFixed(0)})`);
    }
  } finally {
    await page.evaluate(() => delete document.querySelector("zk-layout").plugin.lastData);
    await setWindowSize(page, width, height);
  }
});
