// A browser session on the real editor: starts twv_page_host (the plug-in with its editor bridge, no
// window), opens its page in Debian's headless Chromium through playwright-core, and records what the
// page does on the wire and in the document.
//
// The timeline (window.__twvTimeline, read with session.timeline()) lists in order: every native call
// the page posts ({what: "call", name, params, resultId}), every completion that reaches it
// ({what: "complete", resultId}), every native event ({what: "event", name}, with index and value for
// "juce::param", value for the host's "twv::settled" marker), every "change" a control fires
// ({what: "change", id}), every click, pointer release and key press the page is given
// ({what: "input", type}), and the first time the body has the class "win" and #zk_container loses
// "hidden" ({what: "class", name}).
// Page tests import it as "#page-session" (package.json's imports).
//
// How a page test starts and how it waits:
// - Open the page with useBootedPage (one page for the file's tests): before each test it waits for
//   session.quiet(), so no test sees what an earlier one set in motion. A file that opens its own
//   session (openPage) calls `beforeEach(() => session.quiet())` itself.
// - A test's window of calls starts at `const since = await session.quiet()` (the timeline's length
//   once quiet), never at a length read while something may still be on its way.
// - A test that checks that nothing happens waits for a sign that the page has handled its input
//   (session.waitFor("change", id) or ("input", type) after `since`, or the state the page shows), then
//   for session.quiet(), then asserts; never for a fixed time.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, beforeEach } from "node:test";
import { chromium } from "playwright-core";

const recorder = () => {
  const timeline = (window.__twvTimeline = []);
  const NativeEventSource = window.EventSource;
  window.EventSource = function (...args) {
    const stream = new NativeEventSource(...args);
    stream.addEventListener("message", (event) => {
      try {
        const { eventId, payload } = JSON.parse(event.data);
        if (eventId === "__juce__complete") timeline.push({ what: "complete", resultId: payload.promiseId });
        else if (eventId === "juce::param") timeline.push({ what: "event", name: eventId, ...payload });
        else if (eventId === "twv::settled") timeline.push({ what: "event", name: eventId, value: payload });
        else timeline.push({ what: "event", name: eventId });
      } catch {}
    });
    return stream;
  };
  window.EventSource.CLOSED = NativeEventSource.CLOSED;
  // The bridge posts one request at a time and queues what comes meanwhile: with no post unanswered,
  // nothing waits to be posted (the next post starts in the same task as the last one's answer).
  const posts = (window.__twvPosts = { started: 0, answered: 0 });
  const nativeFetch = window.fetch;
  window.fetch = function (url, init) {
    if (init?.method !== "POST") return nativeFetch.call(this, url, init);
    for (const message of JSON.parse(init.body)) {
      if (message.eventId === "__juce__invoke") timeline.push({ what: "call", ...message.payload });
    }
    posts.started += 1;
    const request = nativeFetch.call(this, url, init);
    const answered = () => (posts.answered += 1);
    request.then(answered, answered);
    return request;
  };
  // What the page still has on the wire: the calls not yet completed, and the posts not yet answered.
  window.__twvUnanswered = () => {
    const completed = new Set(timeline.filter((e) => e.what === "complete").map((e) => e.resultId));
    const calls = timeline.filter((e) => e.what === "call" && !completed.has(e.resultId)).map((e) => e.name);
    return posts.started === posts.answered ? calls : [...calls, `${posts.started - posts.answered} post(s)`];
  };
  // A control's "change" is its acknowledgement of an edit's end (a knob's release included). The
  // listeners run before the page's own handlers of the same event, all in one task: a test that sees
  // the entry here sees what the handlers did.
  window.addEventListener("change", (event) => {
    if (event instanceof CustomEvent) timeline.push({ what: "change", id: event.target?.id });
  }, true);
  for (const type of ["click", "pointerup", "keydown"]) {
    window.addEventListener(type, () => timeline.push({ what: "input", type }), true);
  }
  const seen = new Set();
  const watch = () => {
    const note = (name, present) => {
      if (present && !seen.has(name)) {
        seen.add(name);
        timeline.push({ what: "class", name });
      }
    };
    note("body.win", document.body?.classList.contains("win"));
    const container = document.getElementById("zk_container");
    note("#zk_container shown", container !== null && !container.classList.contains("hidden"));
  };
  new MutationObserver(watch).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ["class"] });
};

// The messages of the plug-in's log rows of one category (the log is HTML, one row a line).
function logMessages(logFile, category) {
  const unescape = (text) =>
    text.replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&amp;/g, "&");
  const row = new RegExp(`title='${category}'>[^<]*</div><div style='[^']*'>(.*)</div></div>\r?$`);
  return readFileSync(logFile, "utf8").split("\n").map((line) => line.match(row)?.[1]).filter((m) => m !== undefined).map(unescape);
}

// `log`: the plug-in keeps its debug log (it does when the file exists as it loads), read with loggedErrors.
export async function openPage({ width = 1200, height = 322, log = false } = {}) {
  const program = process.env.TWV_PAGE_HOST;
  if (!program) throw new Error("TWV_PAGE_HOST names the twv_page_host program");
  // The plug-in reads its data folder before the host's main runs, so the scratch folder is set here:
  // program files that the page writes must never reach the user's own folder.
  const dataFolder = mkdtempSync(join(tmpdir(), "twv-page-data-"));
  const logFile = join(dataFolder, "log.html");
  if (log) writeFileSync(logFile, "");
  const host = spawn(program, [], {
    stdio: ["pipe", "pipe", "inherit"],
    env: { ...process.env, TWV_TEST_DATA_FOLDER: dataFolder },
  });
  let output = "";
  const waiting = [];
  const exited = new Promise((resolve) => host.on("exit", (code, signal) => resolve(code ?? signal)));
  host.stdout.on("data", (chunk) => {
    output += chunk;
    for (const w of [...waiting]) {
      const match = output.slice(w.from).match(w.pattern);
      if (match) {
        waiting.splice(waiting.indexOf(w), 1);
        w.resolve(match);
      }
    }
  });
  // Resolves with the first line from `from` on that matches; fails naming the line if none comes in 60 s.
  const expectLine = (pattern, from = 0) =>
    new Promise((resolve, reject) => {
      const match = output.slice(from).match(pattern);
      if (match) return resolve(match);
      const timer = setTimeout(() => {
        waiting.splice(waiting.indexOf(entry), 1);
        reject(new Error(`twv_page_host wrote no line matching ${pattern} within 60 s; it said:\n${output}`));
      }, 60000);
      const entry = { pattern, from, resolve: (m) => (clearTimeout(timer), resolve(m)) };
      waiting.push(entry);
      exited.then(() => (clearTimeout(timer), reject(new Error("twv_page_host ended:\n" + output))));
    });
  const [, url] = await expectLine(/^URL (http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/)$/m);

  const profile = mkdtempSync(join(tmpdir(), "twv-page-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    viewport: { width, height },
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
      "--disable-component-update", "--no-first-run", "--disable-sync"],
  });
  // Only the plug-in's loopback server may be reached from the page.
  await context.route((u) => u.hostname !== "127.0.0.1", (route) => route.abort());
  await context.addInitScript(recorder);
  const page = context.pages()[0] ?? (await context.newPage());
  let settled = 0;
  // A bounded wait for a condition in the page; one that does not come within 20 s fails naming it.
  const waitInPage = (fn, arg, what) =>
    page.waitForFunction(fn, arg, { timeout: 20000 }).catch(async (error) => {
      throw new Error(`waited 20 s for ${await what()}: ${error.message}`);
    });
  const consoleLines = [];
  page.on("console", (message) => consoleLines.push(`${message.type()}: ${message.text()}`));
  page.on("pageerror", (error) => consoleLines.push(`pageerror: ${error.message}`));

  return {
    page,
    url,
    dataFolder,
    consoleLines,
    // Sends one command to twv_page_host and resolves with the matching reply line's words.
    async command(line, replyPattern) {
      const from = output.length;
      host.stdin.write(line + "\n");
      const match = await expectLine(replyPattern, from);
      return match[0].trim().split(" ");
    },
    async parameterIndex(name) {
      const words = await this.command(`index ${name}`, new RegExp(`^INDEX ${name} -?\\d+$`, "m"));
      return Number(words.at(-1));
    },
    async parameterValue(index) {
      const words = await this.command(`get ${index}`, new RegExp(`^VALUE ${index} \\S+$`, "m"));
      return Number(words.at(-1));
    },
    async setParameter(index, value) {
      await this.command(`set ${index} ${value}`, new RegExp(`^SET ${index}$`, "m"));
    },
    async editorWidth() {
      const words = await this.command("width", /^WIDTH -?\d+$/m);
      return Number(words.at(-1));
    },
    // What a host heard of the parameters since the last call, in order: "begin:<index>",
    // "value:<index>", "end:<index>" (a VST3 host's beginEdit, performEdit, endEdit).
    async hostEdits() {
      const words = await this.command("edits", /^EDITS(?: \S+)*$/m);
      return words.slice(1);
    },
    timeline: () => page.evaluate(() => window.__twvTimeline),
    // Waits until the page is quiet and resolves with the timeline's length then: every call the page
    // posted has been answered, nothing waits to be posted, and every parameter change the plug-in had
    // taken (from the page or the host) has been through the patch and its echo has reached the page.
    // An echo may set the page posting again, so this goes round until a round moved nothing.
    async quiet() {
      const unanswered = () => page.evaluate(() => window.__twvUnanswered());
      for (let round = 0; round < 10; ++round) {
        await waitInPage(() => window.__twvUnanswered().length === 0, null,
          async () => `every call answered; waiting for ${JSON.stringify(await unanswered())}`);
        const before = await page.evaluate(() => window.__twvTimeline.filter((e) => e.what === "call").length);
        const marker = ++settled;
        await this.command(`settle ${marker}`, new RegExp(`^SETTLED ${marker}$`, "m"));
        await waitInPage((n) => window.__twvTimeline.some((e) => e.name === "twv::settled" && e.value === n), marker,
          async () => `the host's marker ${marker} after the echoes`);
        const after = await page.evaluate(() => ({
          calls: window.__twvTimeline.filter((e) => e.what === "call").length,
          length: window.__twvTimeline.length,
          idle: window.__twvUnanswered().length === 0,
        }));
        if (after.idle && after.calls === before) return after.length;
      }
      throw new Error(`the page did not come to rest in 10 rounds: ${JSON.stringify(await unanswered())}\n${this.describe()}`);
    },
    // Waits until the header's modified mark shows what the page has decided so far: the mark follows
    // its cause after a page timer, and a page timer of the same delay started later runs after it.
    async headerMarkDecided() {
      await page.evaluate(async () => {
        const { HEADER_MODIFIED_DELAY_MS: delay } = await import("/lib/js/ZK/Plugin.js");
        if (typeof delay !== "number") throw new Error("the page's Plugin.js names no HEADER_MODIFIED_DELAY_MS");
        await new Promise((resolve) => setTimeout(resolve, delay));
      });
    },
    // Waits until the timeline has an entry {what, ...} from `since` on: ("change", id) for a control's
    // acknowledgement, ("input", type) for an input the page was given.
    async waitFor(what, detail, since) {
      const key = what === "change" ? "id" : "type";
      await waitInPage(([w, k, d, from]) => window.__twvTimeline.slice(from).some((e) => e.what === w && e[k] === d),
        [what, key, detail, since], async () => `${what} ${detail} on the page`);
    },
    // The page's errors as the plug-in logged them (openPage with `log`).
    loggedErrors: () => logMessages(logFile, "console"),
    // Opens the page and waits until the state reply has been applied (the container is shown).
    async boot() {
      await page.goto(url);
      await page.waitForSelector("#zk_container:not(.hidden)", { state: "attached", timeout: 20000 });
    },
    describe: () => `host said:\n${output}\nconsole:\n${consoleLines.join("\n")}`,
    async close() {
      await context.close();
      host.stdin.end("quit\n");
      let timer;
      // Bounded: a host that does not end within 60 s is killed and reported as "timeout".
      const code = await Promise.race([exited, new Promise((r) => (timer = setTimeout(() => r("timeout"), 60000)))]);
      clearTimeout(timer);
      if (code === "timeout") host.kill();
      rmSync(profile, { recursive: true, force: true });
      rmSync(dataFolder, { recursive: true, force: true });
      return code;
    },
  };
}

// For a test file: opens and boots the page before its tests, lets it come to rest before each test
// (session.quiet) and closes it after them. The returned object gets `session`, `page` and `index`
// (host indices of `parameterNames`) once booted.
export function useBootedPage(parameterNames = [], options = {}) {
  const booted = { index: {} };
  before(async () => {
    booted.session = await openPage(options);
    booted.page = booted.session.page;
    await booted.session.boot();
    for (const name of parameterNames) booted.index[name] = await booted.session.parameterIndex(name);
  });
  beforeEach(() => booted.session.quiet());
  after(() => booted.session.close());
  return booted;
}
