// Sends the page's errors to the plug-in, which writes them to its log where hosts' users and the tests
// see them: uncaught errors, promise rejections nobody handles, and console.error calls. The page's entry
// imports it first, so it listens before the other modules run. Page script thread.
import { PageEvent } from "/lib/js/ZK/PageProtocol.js";

// Enough for any real fault; a page whose reports fail and report again stops here.
const MAX_REPORTS = 100;
const MAX_TEXT = 2000;
let reports = 0;

function describe(value) {
  if (value instanceof Error) return `${value.name}: ${value.message}`;
  if (typeof value === "string") return value;
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

function reportError(...parts) {
  if (reports >= MAX_REPORTS) return;
  reports += 1;
  const text = parts.map(describe).join(" ").slice(0, MAX_TEXT);
  try {
    window.__JUCE__.backend.emitEvent(PageEvent.consoleError, text);
  } catch {
    // No bridge (the page opened on its own): the browser's console still has it.
  }
}

const consoleError = console.error.bind(console);
console.error = (...parts) => {
  consoleError(...parts);
  reportError(...parts);
};
window.addEventListener("error", (event) => {
  const where = event.filename ? ` (${event.filename}:${event.lineno})` : "";
  reportError(`Uncaught ${event.error instanceof Error ? describe(event.error) : event.message}${where}`);
});
window.addEventListener("unhandledrejection", (event) => reportError("Unhandled rejection:", event.reason));
