// The product's page in Debian's headless Chromium (driven by playwright-core) against the real
// editor bridge: the version notice, the visualisation, the program operations through the header and
// its dialogs, the drop of program files, and whole-page screenshots at three widths.
// Usage: node product.chromium.test.mjs <page server program> <artefact folder>
// The server program runs the real processor and editor functions and prints "URL <address>".
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";

const [program, artefacts] = process.argv.slice(2);
assert.ok(program && artefacts, "usage: node product.chromium.test.mjs <page server> <artefact folder>");
mkdirSync(artefacts, { recursive: true });

const dataFolder = mkdtempSync(join(tmpdir(), "twv-page-data-"));
const programsFolder = join(dataFolder, "programs");
const server = spawn(program, ["--serve"], {
  stdio: ["ignore", "pipe", "inherit"],
  env: { ...process.env, TWV_TEST_DATA_FOLDER: dataFolder },
});
let output = "";
const exited = new Promise((resolve) => server.on("exit", (code, signal) => resolve(code ?? signal)));
const pageUrl = await new Promise((resolve, reject) => {
  server.stdout.on("data", (chunk) => {
    output += chunk;
    const match = output.match(/^URL (http:\/\/127\.0\.0\.1:\d+\/\S*)$/m);
    if (match) resolve(match[1]);
  });
  exited.then(() => reject(new Error("page server ended early:\n" + output)));
});

const profile = mkdtempSync(join(tmpdir(), "twv-chromium-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  viewport: { width: 1200, height: Math.round(1200 / 4.1334767) + 32 },
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--no-first-run"],
});

const consoleLines = [];
const userFiles = () => (existsSync(programsFolder) ? readdirSync(programsFolder).sort() : []);
const step = async (name, body) => {
  try {
    await body();
    console.log(`ok - ${name}`);
  } catch (error) {
    error.message = `${name}: ${error.message}\nconsole:\n${consoleLines.join("\n")}\nserver:\n${output}`;
    throw error;
  }
};

try {
  await context.route((url) => url.hostname !== "127.0.0.1", (route) => route.abort());
  const page = context.pages()[0] ?? (await context.newPage());
  page.on("console", (message) => consoleLines.push(`${message.type()}: ${message.text()}`));
  page.on("pageerror", (error) => consoleLines.push(`pageerror: ${error.message}`));
  let alerts = 0;
  page.on("dialog", (dialog) => {
    alerts += 1;
    dialog.dismiss();
  });

  // Page-side helpers: the client is the layout's `plugin`.
  const emit = (name, payload) => page.evaluate(([n, p]) => window.__JUCE__.backend.emitByBackend(n, p), [name, payload]);
  const setParam = (id, value) =>
    page.evaluate(([i, v]) => document.querySelector("zk-layout").plugin.getParameter(i).update(v), [id, value]);
  const paramValue = (id) => page.evaluate((i) => document.querySelector("zk-layout").plugin.getParameter(i).value, id);
  const current = () => page.evaluate(() => document.querySelector("zk-layout").plugin.getCurrentProgram());
  const userItems = () => page.evaluate(() => document.querySelector("zk-layout").plugin.getProgramCategory(1)?.items ?? []);
  const headerModified = () => page.evaluate(() => document.querySelector("zk-header").classList.contains("modified"));
  const waitFor = (fn, arg) => page.waitForFunction(fn, arg, { timeout: 10000 });
  const waitCurrent = (name) => waitFor((n) => document.querySelector("zk-layout").plugin.getCurrentProgram().name === n, name);
  const settle = () => page.waitForTimeout(200); // longer than the header's 50 ms mark delay

  await step("the page boots against the real bridge", async () => {
    await page.goto(pageUrl);
    await waitFor(() => document.getElementById("zk_container") && !document.getElementById("zk_container").classList.contains("hidden"));
    assert.equal(await page.title(), "Tarnwell Reverb");
    assert.ok(await page.evaluate(() => document.body.classList.contains("win")));
    const factory = await page.evaluate(() => document.querySelector("zk-layout").plugin.getProgramCategory(0).items);
    assert.ok(factory.length > 1, "the plug-in lists factory programs");
  });

  await step("the version notice shows only a later build of another version", async () => {
    const notice = () => page.evaluate(() => document.getElementById("zk_notification_update")?.textContent ?? null);
    const outdated = () => page.evaluate(() => document.body.classList.contains("outdated"));
    const replies = [
      { status: "success", data: { version: "1.0.5", timestamp: "999999999" } },
      { status: "success", data: { version: "1.0.4", timestamp: "1790336763" } },
      { status: "error", data: { version: "1.0.5", timestamp: "1790336763" } },
      { status: "success" },
      null,
    ];
    for (const reply of replies) {
      await emit("juce::versioncheck", reply);
      await settle();
      assert.equal(await notice(), null, JSON.stringify(reply));
      assert.equal(await outdated(), false, JSON.stringify(reply));
    }
    await emit("juce::versioncheck", { status: "success", data: { version: "1.0.5", timestamp: "1790336763" } });
    await waitFor(() => document.getElementById("zk_notification_update"));
    assert.equal((await notice()).trim(), "DOWNLOAD v1.0.5");
    assert.equal(await outdated(), true);
  });

  await step("the visualisation draws the arcs of the geometry and paints the meters", async () => {
    for (const [id, value] of [["sphere", 0], ["width", 100], ["elevation", 0], ["azimuth", 0]]) await setParam(id, value);
    await settle();
    const d = await page.evaluate(() => document.getElementById("left").getAttribute("d"));
    const [x1, y1, r, , , , , x2, y2] = d.match(/-?\d+(\.\d+)?(e-?\d+)?/g).map(Number);
    const expect = [[r, 42.5], [x1, 41.8906], [y1, 8.2808], [x2, 28.75], [y2, 13.1939]];
    for (const [actual, wanted] of expect) assert.ok(Math.abs(actual - wanted) < 5e-5, `${d}: ${actual} is not ${wanted}`);

    const lit = () =>
      page.evaluate(() => {
        const canvas = document.getElementById("viz");
        const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        let count = 0;
        for (let i = 0; i < pixels.length; i += 4) if (pixels[i] > 16) count += 1;
        return count;
      });
    for (let i = 0; i < 4; ++i) {
      await emit("juce::draw", { peak: { dry: [0.4, 0.4], wet: [0.05, 0.04] }, rms: { dry: [0.02, 0.03], wet: [0.01, 0.01] } });
      await page.waitForTimeout(40);
    }
    await settle();
    assert.ok((await lit()) > 100, "the canvas shows the meters after juce::draw");
  });

  await step("save as: cancelling sends nothing, a name saves and loads a user program", async () => {
    const factoryName = (await current()).name;
    await page.hover("zk-header .save");
    await page.click("zk-header .save li:nth-child(2)");
    await waitFor(() => document.getElementById("dialog_input"));
    assert.equal(await page.inputValue("#dialog_input"), factoryName.split("/").pop(), "proposes the current name");
    await page.click("zk-dialog button.cancel");
    await settle();
    assert.deepEqual(userFiles(), []);

    await setParam("decay", 2.4);
    await page.hover("zk-header .save");
    await page.click("zk-header .save li:nth-child(2)");
    await page.fill("#dialog_input", "Mine");
    await page.press("#dialog_input", "Enter");
    await waitCurrent("User/Mine");
    assert.deepEqual(userFiles(), ["Mine.zkp"]);
    await settle();
    assert.equal(await headerModified(), false);
    assert.equal(await page.textContent("zk-header current"), "Mine");
  });

  await step("the modified mark rounds to one decimal and reload applies the stored values", async () => {
    const reloadShown = () => page.evaluate(() => getComputedStyle(document.querySelector("zk-header .reload")).display !== "none");
    assert.equal(await reloadShown(), false, "no reload while unmodified");
    await setParam("decay", 2.449);
    await settle();
    assert.equal(await headerModified(), false, "2.449 against 2.4");
    await setParam("decay", 2.45);
    await settle();
    assert.equal(await headerModified(), true, "2.45 against 2.4");
    assert.equal(await reloadShown(), true);
    await page.click("zk-header .reload");
    await waitFor(() => !document.querySelector("zk-header").classList.contains("modified"));
    assert.ok(Math.abs((await paramValue("decay")) - 2.4) < 1e-4);
  });

  await step("dropped .zkp files become user programs; other files are ignored", async () => {
    const text = readFileSync(join(programsFolder, "Mine.zkp"), "utf8");
    const markup = "<img src=x onerror=alert(1)>";
    await page.evaluate(
      ([content, names]) => {
        const transfer = new DataTransfer();
        for (const name of names) transfer.items.add(new File([content], name));
        const layout = document.querySelector("zk-layout");
        layout.dispatchEvent(new DragEvent("dragenter", { dataTransfer: transfer, bubbles: true, cancelable: true }));
        window.__overlay = layout.classList.contains("dragover");
        layout.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      },
      [text, ["Hall.zkp", "notes.txt", markup + ".zkp", "Room.ZKP"]],
    );
    assert.equal(await page.evaluate(() => window.__overlay), true, "the overlay shows while dragging");
    await waitFor((n) => document.querySelector("zk-layout").plugin.getProgramCategory(1).items.length === n, 3);
    assert.deepEqual(userFiles(), [markup + ".zkp", "Hall.zkp", "Mine.zkp"].sort());
    // The program loaded is the one whose read finished first.
    await waitFor((names) => names.includes(document.querySelector("zk-layout").plugin.getCurrentProgram().name), [
      "User/Hall",
      "User/" + markup,
    ]);
    assert.equal(await page.evaluate(() => document.querySelector("zk-layout").classList.contains("dragover")), false);
  });

  await step("a program name holding markup shows as text and runs nothing", async () => {
    const markup = "<img src=x onerror=alert(1)>";
    await page.evaluate((n) => {
      const plugin = document.querySelector("zk-layout").plugin;
      return plugin.loadUserProgram(n);
    }, markup);
    await waitCurrent("User/" + markup);
    assert.equal(await page.textContent("zk-header current"), markup);
    await page.click("zk-header programs current");
    await page.click("zk-header level li.folder >> text=User");
    const item = page.locator("zk-header li.program.active");
    await item.hover();
    await item.locator("button.delete").click();
    await waitFor(() => document.querySelector("zk-dialog .container.visible .text"));
    assert.equal((await page.textContent("zk-dialog .text")).trim(), `Do you want to delete ${markup}?`);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => document.querySelectorAll("zk-header img, zk-dialog img").length), 0);
    assert.equal(alerts, 0, "no script ran");
    await page.click("zk-dialog button.cancel");
    await settle();
    assert.ok(userFiles().includes(markup + ".zkp"), "cancel keeps the file");
    await page.click("#zk_container", { position: { x: 5, y: 5 } });
    assert.equal(await page.evaluate(() => document.querySelector("zk-header programs").classList.contains("active")), false);
  });

  await step("previous on the first user program goes to the last factory program", async () => {
    const factory = await page.evaluate(() => document.querySelector("zk-layout").plugin.getProgramCategory(0).items);
    const first = (await userItems())[0];
    await page.evaluate(() => document.querySelector("zk-layout").plugin.loadProgram({ type: 1, index: 0 }));
    await waitCurrent(first);
    await page.click("zk-header button.previous");
    await waitCurrent(factory[factory.length - 1]);
    assert.equal(await page.evaluate(() => document.querySelector("zk-header button.next").classList.contains("disabled")), false);
  });

  await step("delete asks first; with the user category empty, next on the last factory program is disabled", async () => {
    for (const name of await userItems()) {
      await page.evaluate((n) => document.querySelector("zk-layout").plugin.loadUserProgram(n.slice(5)), name);
      await waitCurrent(name);
      await page.evaluate(() => document.querySelector("zk-header").showProgramList());
      const item = page.locator("zk-header li.program.active");
      await item.hover();
      await item.locator("button.delete").click();
      await page.click("zk-dialog button.confirm");
      await waitFor((n) => !document.querySelector("zk-layout").plugin.getProgramCategory(1).items.includes(n), name);
    }
    assert.deepEqual(userFiles(), []);
    const factory = await page.evaluate(() => document.querySelector("zk-layout").plugin.getProgramCategory(0).items);
    await page.evaluate((i) => document.querySelector("zk-layout").plugin.loadProgram({ type: 0, index: i }), factory.length - 1);
    await waitCurrent(factory[factory.length - 1]);
    await page.evaluate(() => document.querySelector("zk-layout").plugin.UI.updateHeader());
    await settle();
    assert.equal(await page.evaluate(() => document.querySelector("zk-header button.next").classList.contains("disabled")), true);
    assert.equal(await page.evaluate(() => document.querySelector("zk-layout").plugin.hasNextProgram()), false);
  });

  await step("whole-page screenshots at 800, 1200 and 1920 pixels are neither blank nor one colour", async () => {
    await page.evaluate(() => document.querySelector("zk-header").hideProgramList());
    for (const width of [800, 1200, 1920]) {
      await page.setViewportSize({ width, height: Math.round(width / 4.1334767) + 32 });
      await page.waitForTimeout(300);
      const png = await page.screenshot({ fullPage: true });
      writeFileSync(join(artefacts, `page-${width}.png`), png);
      const colours = await page.evaluate(async (b64) => {
        const image = new Image();
        image.src = "data:image/png;base64," + b64;
        await image.decode();
        const canvas = new OffscreenCanvas(image.width, image.height);
        const context = canvas.getContext("2d");
        context.drawImage(image, 0, 0);
        const data = context.getImageData(0, 0, image.width, image.height).data;
        const seen = new Set();
        for (let i = 0; i < data.length && seen.size < 1000; i += 4 * 7) seen.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
        return seen.size;
      }, png.toString("base64"));
      assert.ok(colours > 50, `the page at ${width} px shows ${colours} colours`);
    }
  });

  assert.deepEqual(
    consoleLines.filter((line) => line.startsWith("pageerror")),
    [],
    "no uncaught page errors",
  );
} finally {
  await context.close();
  server.kill();
  await exited;
  rmSync(profile, { recursive: true, force: true });
  rmSync(dataFolder, { recursive: true, force: true });
}
