// The product's page in Debian's headless Chromium against the real plug-in and editor bridge
// (twv_page_host): the version notice, the visualisation, the program operations through the header
// and its dialogs, the drop of program files, and whole-page screenshots at three widths, kept as
// artefacts in the build tree.
import { mkdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { test } from "node:test";
import { openPage } from "#page-session";
import { pngColours } from "../../../tests/editor/web/pngColours.mjs";

const artefacts = join(process.env.TWV_PAGE_BUILD_DIR ?? tmpdir(), "..", "page-screenshots");
const MARKUP = "<img src=x onerror=alert(1)>";

test("the product page: version notice, visualisation, programs, file drop, screenshots", async () => {
  const session = await openPage();
  const { page } = session;
  // Each step starts from a quiet page (session.quiet), once the page has booted.
  let booted = false;
  const step = async (name, body) => {
    try {
      if (booted) await session.quiet();
      await body();
    } catch (error) {
      error.message = `${name}: ${error.message}\n${session.describe()}`;
      throw error;
    }
  };
  let alerts = 0;
  page.on("dialog", (dialog) => {
    alerts += 1;
    dialog.dismiss();
  });

  // Page-side helpers; the client is the layout's `plugin`.
  const inPage = (fn, arg) => page.evaluate(fn, arg);
  const emit = (name, payload) => inPage(([n, p]) => window.__JUCE__.backend.emitByBackend(n, p), [name, payload]);
  const setParam = (id, value) =>
    inPage(([i, v]) => document.querySelector("zk-layout").plugin.getParameter(i).update(v), [id, value]);
  const paramValue = (id) => inPage((i) => document.querySelector("zk-layout").plugin.getParameter(i).value, id);
  const current = () => inPage(() => document.querySelector("zk-layout").plugin.getCurrentProgram());
  const items = (type) => inPage((t) => document.querySelector("zk-layout").plugin.getProgramCategory(t)?.items ?? [], type);
  const headerHas = (cls) => inPage((c) => document.querySelector("zk-header").classList.contains(c), cls);
  // Every wait is for a condition; one that does not come within 20 s fails naming what was awaited.
  const waitFor = (fn, arg, what = fn.toString()) =>
    page.waitForFunction(fn, arg, { timeout: 20000 }).catch((error) => {
      throw new Error(`waited 20 s for ${what}: ${error.message}`);
    });
  const waitCurrent = (name) =>
    waitFor((n) => document.querySelector("zk-layout").plugin.getCurrentProgram().name === n, name);
  const waitUserCount = (n) =>
    waitFor((count) => document.querySelector("zk-layout").plugin.getProgramCategory(1).items.length === count, n);
  const calls = async (name) => (await session.timeline()).filter((e) => e.what === "call" && e.name === name);
  // Whatever the last event or click asked of the header and the dialog has been drawn.
  const drawn = () =>
    inPage(() => Promise.all(["zk-header", "zk-dialog"].map((s) => document.querySelector(s)?.updateComplete)));
  const dialogClosed = () => waitFor(() => !document.querySelector("zk-dialog .container.visible"), null, "the dialog to close");
  // The host echoes each value on its own timer, and an echo of an earlier value can reach the page
  // after a later update: set a value, then wait until the host's echo of that value has been applied.
  const setParamEchoed = async (id, value) => {
    const since = (await session.timeline()).length;
    await setParam(id, value);
    await waitFor(
      ([i, v, from]) => {
        const parameter = document.querySelector("zk-layout").plugin.getParameter(i);
        return (
          Math.abs(parameter.value - v) < 1e-4 &&
          window.__twvTimeline.slice(from).some((e) => e.name === "juce::param" && e.index === parameter.index && Math.abs(e.value - v) < 1e-4)
        );
      },
      [id, value, since],
      `the host's echo of ${id} = ${value}`,
    );
  };
  const openSaveAs = async () => {
    await page.hover("zk-header .save");
    await page.click("zk-header .save li:nth-child(2)");
    await waitFor(() => document.getElementById("dialog_input"));
  };
  // Opens the browser at the current program and presses one of its tools.
  const currentProgramTool = async (tool) => {
    await inPage(() => document.querySelector("zk-header").showProgramList());
    const item = page.locator("zk-header li.program.active");
    await item.hover();
    await item.locator(`button.${tool}`).click();
  };

  try {
    await step("boot", async () => {
      await session.boot();
      assert.equal(await page.title(), "Tarnwell Reverb");
      assert.ok(await inPage(() => document.body.classList.contains("win")));
      assert.ok((await items(0)).length > 1, "the plug-in lists factory programs");
      assert.deepEqual(await items(1), []);
      booted = true;
    });

    await step("the version notice shows only a later build of another version", async () => {
      const notice = () => inPage(() => document.getElementById("zk_notification_update")?.textContent ?? null);
      const replies = [
        { status: "success", data: { version: "1.0.5", timestamp: "999999999" } },
        { status: "success", data: { version: "1.0.4", timestamp: "1790336763" } },
        { status: "error", data: { version: "1.0.5", timestamp: "1790336763" } },
        { status: "success" },
        null,
      ];
      for (const reply of replies) {
        await emit("juce::versioncheck", reply);
        await drawn();
        assert.equal(await notice(), null, JSON.stringify(reply));
        assert.equal(await inPage(() => document.body.classList.contains("outdated")), false, JSON.stringify(reply));
      }
      await emit("juce::versioncheck", { status: "success", data: { version: "1.0.5", timestamp: "1790336763" } });
      await waitFor(() => document.getElementById("zk_notification_update"));
      assert.equal(await notice(), "DOWNLOAD v1.0.5");
      assert.ok(await inPage(() => document.body.classList.contains("outdated")));
    });

    await step("the visualisation draws the arcs of the geometry and paints the meters", async () => {
      for (const [id, value] of [["sphere", 0], ["width", 100], ["elevation", 0], ["azimuth", 0]]) await setParam(id, value);
      // The host echoes each value back on its own timer; on a loaded machine an echo of the value before
      // can arrive after the update, so wait (bounded) for the drawing to follow the last values.
      const arcNumbers = (d) => d.match(/-?\d+(\.\d+)?(e-?\d+)?/g).map(Number);
      const wantedArc = [[2, 42.5], [0, 41.8906], [1, 8.2808], [7, 28.75], [8, 13.1939]];
      await page
        .waitForFunction(
          ([wanted, pattern]) => {
            const d = document.getElementById("left")?.getAttribute("d");
            const n = d ? (d.match(new RegExp(pattern, "g")) ?? []).map(Number) : [];
            return wanted.every(([k, w]) => Math.abs(n[k] - w) < 5e-5);
          },
          [wantedArc, "-?\\d+(\\.\\d+)?(e-?\\d+)?"],
          { timeout: 15000 },
        )
        .catch(() => {});
      const d = await inPage(() => document.getElementById("left").getAttribute("d"));
      const numbers = arcNumbers(d);
      for (const [k, wanted] of wantedArc)
        assert.ok(Math.abs(numbers[k] - wanted) < 5e-5, `${d}: ${numbers[k]} is not ${wanted}`);

      // The host's own snapshots (silence) arrive between animation frames and replace the loud one
      // before its frame, so the frame that each event asks for is drawn at once, in the same task.
      const brightest = await inPage(() => {
        const plugin = document.querySelector("zk-layout").plugin;
        const canvas = document.getElementById("viz");
        const lit = () => {
          const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
          let count = 0;
          for (let i = 0; i < pixels.length; i += 4) if (pixels[i] > 16) count += 1;
          return count;
        };
        const before = lit();
        const loud = { peak: { dry: [0.4, 0.4], wet: [0.05, 0.04] }, rms: { dry: [0.02, 0.03], wet: [0.01, 0.01] } };
        for (let i = 0; i < 3; ++i) {
          window.__JUCE__.backend.emitByBackend("juce::draw", loud);
          plugin.onDraw();
        }
        return { before, most: lit() };
      });
      assert.equal(brightest.before, 0, "nothing is painted before the meters arrive");
      assert.ok(brightest.most > 100, `the canvas shows the meters after juce::draw (${brightest.most} pixels)`);
    });

    // Only the choices among the screen's parameters count by whole steps: a host's automation gives the
    // others any value, and the arcs follow it exactly.
    await step("the arcs follow fractional geometry values from the host exactly", async () => {
      const exact = { Width: 37.4, Azimuth: 12.6, Elevation: 20.4 };
      for (const [name, value] of Object.entries(exact)) await session.setParameter(await session.parameterIndex(name), value);
      await session.quiet();
      const shown = await inPage(async () => {
        // The background follows a change at the next frame.
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        const { backgroundGeometry } = await import("/js/TWVGeometry.js");
        const plugin = document.querySelector("zk-layout").plugin;
        const value = (id) => Number(plugin.getParameter(id).value);
        const values = { sphere: value("sphere"), contour: value("contour"), width: value("width"), azimuth: value("azimuth"), elevation: value("elevation") };
        return {
          values,
          wanted: backgroundGeometry(values),
          left: document.getElementById("left").getAttribute("d"),
          right: document.getElementById("right").getAttribute("d"),
          angle: document.getElementById("arcs").style.getPropertyValue("--angle"),
        };
      });
      // The page holds the host's values (as floats: within a thousandth), and draws from exactly those.
      for (const [name, value] of Object.entries(exact))
        assert.ok(Math.abs(shown.values[name.toLowerCase()] - value) < 1e-3, `${name}: ${JSON.stringify(shown.values)}`);
      const numbers = (d) => d.match(/-?\d+(\.\d+)?(e-?\d+)?/g).map(Number);
      for (const side of ["left", "right"]) {
        const [got, wanted] = [numbers(shown[side]), numbers(shown.wanted[side])];
        assert.equal(got.length, wanted.length, `${side}: ${shown[side]}`);
        got.forEach((n, k) => assert.ok(Math.abs(n - wanted[k]) < 1e-6, `${side}: ${shown[side]} is not ${shown.wanted[side]}`));
      }
      assert.equal(shown.angle, `${shown.wanted.angle}deg`);
    });

    await step("save as: cancelling sends nothing, a name saves and loads a user program", async () => {
      await openSaveAs();
      assert.equal(await page.inputValue("#dialog_input"), (await current()).name.split("/").pop(), "proposes the name");
      await page.click("zk-dialog button.cancel");
      await dialogClosed();
      await session.quiet();
      assert.deepEqual(await calls("exportPluginProgram"), []);

      await setParamEchoed("decay", 2.4);
      await openSaveAs();
      await page.fill("#dialog_input", "Mine");
      await page.press("#dialog_input", "Enter");
      await waitCurrent("User/Mine");
      assert.deepEqual((await calls("exportPluginProgram")).map((c) => c.params), [["Mine"]]);
      assert.deepEqual(await items(1), ["User/Mine"]);
      await drawn();
      assert.equal(await headerHas("modified"), false);
      assert.equal(await page.textContent("zk-header current"), "Mine");
    });

    await step("the modified mark rounds to one decimal; reload applies the stored values", async () => {
      const reloadShown = () => inPage(() => getComputedStyle(document.querySelector("zk-header .reload")).display !== "none");
      assert.equal(await reloadShown(), false, "no reload while unmodified");
      await setParamEchoed("decay", 2.449);
      await session.quiet();
      await session.headerMarkDecided();
      assert.equal(await headerHas("modified"), false, "2.449 against 2.4");
      await setParamEchoed("decay", 2.45);
      // The mark comes after the header's 50 ms delay.
      await waitFor(() => document.querySelector("zk-header").classList.contains("modified"), null, "the modified mark for 2.45 against 2.4");
      assert.equal(await reloadShown(), true);
      await page.click("zk-header .reload");
      await waitFor(() => !document.querySelector("zk-header").classList.contains("modified"));
      assert.ok(Math.abs((await paramValue("decay")) - 2.4) < 1e-4);
    });

    await step("dropped .zkp files become user programs and the first read is loaded; others are ignored", async () => {
      // Values with a fraction: the plug-in keeps its defaults for JSON integers in a program file.
      const stored = await inPage(() => document.querySelector("zk-layout").plugin.programs.parameterValues);
      const files = [
        ["Hall.zkp", { ...stored, Decay: 33.5 }],
        ["notes.txt", { ...stored, Decay: 11 }],
        [MARKUP + ".zkp", { ...stored, Decay: 44.5 }],
        ["Room.ZKP", { ...stored, Decay: 55 }],
      ].map(([name, values]) => [name, JSON.stringify(values)]);
      const overlay = await inPage((list) => {
        const transfer = new DataTransfer();
        for (const [name, text] of list) transfer.items.add(new File([text], name));
        const layout = document.querySelector("zk-layout");
        layout.dispatchEvent(new DragEvent("dragenter", { dataTransfer: transfer, bubbles: true, cancelable: true }));
        const shown = layout.classList.contains("dragover");
        layout.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
        return shown;
      }, files);
      assert.equal(overlay, true, "the overlay shows while dragging");
      assert.equal(await inPage(() => document.querySelector("zk-layout").classList.contains("dragover")), false);
      await waitUserCount(3);
      assert.deepEqual(await items(1), ["User/" + MARKUP, "User/Hall", "User/Mine"]);
      const imported = await calls("importPluginPrograms");
      assert.deepEqual(imported[0].params[0].map((e) => e.name).sort(), [MARKUP + ".zkp", "Hall.zkp"]);
      const first = imported[0].params[0][0].name === "Hall.zkp" ? ["User/Hall", 33.5] : ["User/" + MARKUP, 44.5];
      await waitCurrent(first[0]);
      assert.ok(Math.abs((await paramValue("decay")) - first[1]) < 1e-4, "the dropped program's values are applied");
    });

    await step("a program name holding markup shows as text and runs nothing", async () => {
      await inPage((n) => document.querySelector("zk-layout").plugin.loadUserProgram(n), MARKUP);
      await waitCurrent("User/" + MARKUP);
      assert.equal(await page.textContent("zk-header current"), MARKUP);
      await page.click("zk-header programs current");
      assert.ok(await inPage(() => document.querySelector("zk-header programs").classList.contains("active")));
      await currentProgramTool("delete");
      await waitFor(() => document.querySelector("zk-dialog .container.visible .text"));
      assert.equal((await page.textContent("zk-dialog .text")).trim(), `Do you want to delete ${MARKUP}?`);
      await drawn();
      assert.equal(await inPage(() => document.querySelectorAll("zk-header img, zk-dialog img").length), 0);
      assert.equal(alerts, 0, "no script ran");
      await page.click("zk-dialog button.cancel");
      await dialogClosed();
      await session.quiet();
      assert.deepEqual(await calls("deletePluginProgram"), [], "cancel deletes nothing");
      await page.click("#zk_container", { position: { x: 5, y: 5 } });
      assert.equal(await inPage(() => document.querySelector("zk-header programs").classList.contains("active")), false);
    });

    await step("previous on the first user program goes to the last factory program", async () => {
      const factory = await items(0);
      await inPage(() => document.querySelector("zk-layout").plugin.loadProgram({ type: 1, index: 0, force: true }));
      await waitCurrent((await items(1))[0]);
      await page.click("zk-header button.previous");
      await waitCurrent(factory.at(-1));
      assert.equal(await inPage(() => document.querySelector("zk-header button.next").classList.contains("disabled")), false);
    });

    await step("delete asks first; with no user programs, next on the last factory program is disabled", async () => {
      for (const name of await items(1)) {
        await inPage((n) => document.querySelector("zk-layout").plugin.loadUserProgram(n.slice(5)), name);
        await waitCurrent(name);
        await currentProgramTool("delete");
        await page.click("zk-dialog button.confirm");
        await waitFor((n) => !document.querySelector("zk-layout").plugin.getProgramCategory(1).items.includes(n), name);
      }
      assert.deepEqual(await items(1), []);
      const factory = await items(0);
      await inPage((i) => document.querySelector("zk-layout").plugin.loadProgram({ type: 0, index: i }), factory.length - 1);
      await waitCurrent(factory.at(-1));
      await waitFor(() => document.querySelector("zk-header button.next").classList.contains("disabled"), null, "next to be disabled on the last program");
      const before = (await calls("loadPluginProgram")).length;
      const clicked = await session.quiet();
      await page.click("zk-header button.next", { force: true });
      await session.waitFor("input", "click", clicked);
      await session.quiet();
      await drawn();
      assert.equal((await calls("loadPluginProgram")).length, before, "a disabled arrow loads nothing");
    });

    await step("whole-page screenshots at 800, 1200 and 1920 pixels are neither blank nor one colour", async () => {
      await inPage(() => document.querySelector("zk-header").hideProgramList());
      mkdirSync(artefacts, { recursive: true });
      for (const width of [800, 1200, 1920]) {
        await page.setViewportSize({ width, height: Math.round(width / 4.1334767) + 32 });
        await waitFor((w) => document.documentElement.clientWidth === w, width, `the page to take ${width} px`);
        // Two frames: the resize's layout and the canvases drawn at the new size.
        await inPage(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        const png = await page.screenshot({ fullPage: true });
        writeFileSync(join(artefacts, `page-${width}.png`), png);
        const colours = pngColours(png);
        assert.ok(colours > 50, `the page at ${width} px shows ${colours} colours`);
      }
    });

    assert.deepEqual(session.consoleLines.filter((line) => line.startsWith("pageerror")), [], "no uncaught page errors");
  } finally {
    await session.close();
  }
});
