// Native functions for the page: getNativeFunction(name) returns a function whose every call sends the
// call to the plug-in and returns a promise that resolves exactly once, with the native completion value.
// The transport is window.__JUCE__.backend's events, in both directions.
import "./check_native_interop.js";

const FUNCTIONS_KEY = "__juce__functions";
const INVOKE_EVENT = "__juce__invoke";
const COMPLETE_EVENT = "__juce__complete";

// Calls waiting for their completion, by result id; each is settled once and then forgotten, so a
// repeated completion finds nothing.
const waiting = new Map();
let nextResultId = 0;
let listening = false;

function listenForCompletions() {
  if (listening) return;
  listening = true;
  window.__JUCE__.backend.addEventListener(COMPLETE_EVENT, (payload) => {
    if (payload === null || typeof payload !== "object" || !waiting.has(payload.promiseId)) return;
    const resolve = waiting.get(payload.promiseId);
    waiting.delete(payload.promiseId);
    resolve(payload.result);
  });
}

function knownFunctions() {
  const names = window.__JUCE__.initialisationData[FUNCTIONS_KEY];
  return Array.isArray(names) ? names : [];
}

// An unknown name warns once, here; its calls return promises that never settle, as the page expects.
export function getNativeFunction(name) {
  const known = knownFunctions().includes(name);
  if (!known) console.warn(`Native function "${name}" is unknown to the plug-in; calls to it will not complete`);

  return function (...params) {
    if (!known) return new Promise(() => {});
    listenForCompletions();
    const resultId = nextResultId++;
    const result = new Promise((resolve) => waiting.set(resultId, resolve));
    window.__JUCE__.backend.emitEvent(INVOKE_EVENT, { name, params, resultId });
    return result;
  };
}
