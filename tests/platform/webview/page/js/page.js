// Exercises the bridge from the page and hands what it saw to the test program ("report"), which
// checks it and answers with the verdict.
import { getNativeFunction } from "/lib/js/juce/index.js";

const report = getNativeFunction("report");
const nextEvent = (eventId) =>
  new Promise((resolve) => window.__JUCE__.backend.addEventListener(eventId, resolve));

async function run() {
  const seen = { bridgeWasFirst: window.bridgeWasFirst };
  seen.productName = window.__JUCE__.initialisationData.productName[0];

  seen.sum = await getNativeFunction("add")(2, 3);

  let resolutions = 0;
  const twice = getNativeFunction("twice")().then(() => resolutions++);

  let hiddenEvents = 0;
  window.__JUCE__.backend.addEventListener("juce::hidden", () => hiddenEvents++);
  const event = nextEvent("juce::test");
  await getNativeFunction("emitTestEvents")();
  seen.event = await event;
  seen.hiddenEvents = hiddenEvents;

  let unknownSettled = false;
  getNativeFunction("noSuchFunction")().then(() => (unknownSettled = true));
  await twice;
  // Completions reach the page in the order the calls were made: once a later call has completed, a
  // second completion of "twice" or one for the unknown function would have arrived.
  await getNativeFunction("add")(1, 1);
  seen.unknownSettled = unknownSettled;
  seen.twiceResolutions = resolutions;

  window.__JUCE__.backend.emitEvent("pageEvent", { hello: "native" });
  return report(seen);
}

// Shows the verdict, then tells the program once two frames have drawn it (its picture is taken then).
function show(text) {
  document.getElementById("status").textContent = text;
  requestAnimationFrame(() => requestAnimationFrame(() => getNativeFunction("shown")()));
}

run().then(show, (error) => show("error: " + error));
