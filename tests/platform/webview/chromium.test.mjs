// Loads the bridge's test page from the test program into Debian's headless Chromium (driven by
// playwright-core; no browser is downloaded) and checks that the page and the program both saw the
// bridge work: initialisation data, a native call completing once, a native event, a page event.
// Usage: node chromium.test.mjs <path of twv_webview_testpage>
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";

const program = process.argv[2];
assert.ok(program, "usage: node chromium.test.mjs <twv_webview_testpage>");

const server = spawn(program, ["--serve", "--reports", "2"], { stdio: ["ignore", "pipe", "inherit"] });
let output = "";
const exited = new Promise((resolve) => server.on("exit", (code, signal) => resolve(code ?? signal)));
const pageUrl = await new Promise((resolve, reject) => {
  server.stdout.on("data", (chunk) => {
    output += chunk;
    const match = output.match(/^URL (http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/)$/m);
    if (match) resolve(match[1]);
  });
  exited.then(() => reject(new Error("test program ended early:\n" + output)));
});

const profile = mkdtempSync(join(tmpdir(), "twv-chromium-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
    "--disable-component-update", "--no-first-run", "--disable-sync",
  ],
});

try {
  // Only the loopback server may be reached from the page.
  await context.route((url) => url.hostname !== "127.0.0.1", (route) => route.abort());
  const page = context.pages()[0] ?? (await context.newPage());
  const console_ = [];
  page.on("console", (message) => console_.push(`${message.type()}: ${message.text()}`));

  const waitForVerdict = async () => {
    await page
      .waitForFunction(() => document.getElementById("status")?.textContent !== "waiting", null, { timeout: 60000 })
      .catch((error) => {
        throw new Error(`${error.message}\nprogram said:\n${output}\nconsole:\n${console_.join("\n")}`);
      });
    const status = await page.textContent("#status");
    assert.equal(status, "PASS", `page shows "${status}"\nprogram said:\n${output}\nconsole:\n${console_.join("\n")}`);
  };

  await page.goto(pageUrl);
  await waitForVerdict();
  // A reload is a new page: the bridge serves it afresh and its calls complete on it, not on the old one.
  await page.reload();
  await waitForVerdict();
  assert.ok(
    console_.some((line) => line.startsWith("warning:") && line.includes('"noSuchFunction"')),
    "an unknown native function name warns on the console:\n" + console_.join("\n"),
  );
  assert.equal(await exited, 0, "test program verdict:\n" + output);
  console.log("webview_chromium: PASS");
} finally {
  await context.close();
  server.kill();
  rmSync(profile, { recursive: true, force: true });
}
