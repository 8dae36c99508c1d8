import assert from "node:assert/strict";
import { beforeEach, afterEach, mock, test } from "node:test";

// The timing helpers need no plug-in; the bridge's page script only needs a window with its bridge
// object to load.
globalThis.window = { __JUCE__: { initialisationData: {}, backend: {} } };
const { throttle, delay, hasOwnProperty, Debug, setDebugMode } = await import("/lib/js/ZK/utils.js");
const utils = await import("/lib/js/ZK/utils.js");

beforeEach(() => mock.timers.enable({ apis: ["setTimeout"] }));
afterEach(() => mock.timers.reset());

// Calls `fn` at each time (ms) of `times`, then lets the clock run to `end`; returns [time, args] of each run.
function runAt(makeTimed, times, end, extra = {}) {
  const runs = [];
  let now = 0;
  const timed = makeTimed((...args) => runs.push([now, args]));
  const steps = [...times.map((t) => ({ t, call: true })), ...(extra.cancelAt !== undefined ? [{ t: extra.cancelAt, cancel: true }] : [])]
    .sort((a, b) => a.t - b.t);
  for (const step of steps) {
    mock.timers.tick(step.t - now);
    now = step.t;
    if (step.call) timed(`call at ${step.t}`);
    else timed.cancel();
  }
  while (now < end) {
    now += 1;
    mock.timers.tick(1);
  }
  return runs;
}

test("a throttled function runs at once and drops calls inside its window", () => {
  const runs = runAt((fn) => throttle(fn, 30), [0, 10, 35], 100);
  assert.deepEqual(runs, [
    [0, ["call at 0"]],
    [35, ["call at 35"]],
  ]);
});

test("a delayed function runs once after its delay with the first call's arguments", () => {
  const runs = runAt((fn) => delay(fn, 50), [0, 20], 100);
  assert.deepEqual(runs, [[50, ["call at 0"]]]);
});

test("cancelling a delayed function before its time prevents the run, and it can be armed again", () => {
  assert.deepEqual(runAt((fn) => delay(fn, 50), [0, 20], 100, { cancelAt: 40 }), []);
  assert.deepEqual(runAt((fn) => delay(fn, 50), [0, 60], 200, { cancelAt: 40 }), [[110, ["call at 60"]]]);
});

test("the debug flag is a live binding, undefined until set", () => {
  assert.equal(Debug, undefined);
  setDebugMode(1);
  assert.equal(utils.Debug, true);
  setDebugMode(0);
  assert.equal(utils.Debug, false);
});

test("hasOwnProperty ignores an object's own method of that name and inherited names", () => {
  const tricky = { hasOwnProperty: () => true, own: 1 };
  assert.equal(hasOwnProperty(tricky, "own"), true);
  assert.equal(hasOwnProperty(tricky, "missing"), false);
  assert.equal(hasOwnProperty(Object.create({ inherited: 1 }), "inherited"), false);
});
