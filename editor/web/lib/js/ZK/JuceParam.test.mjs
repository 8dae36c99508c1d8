import assert from "node:assert/strict";
import { test } from "node:test";

// The parameter objects' rules need no plug-in; the bridge's page script only needs a window with its
// bridge object to load, and Lit runs in its build for node.
globalThis.window ??= { __JUCE__: { initialisationData: {}, backend: {} } };
const { JuceRotaryParam, JuceRadioParam, JuceButtonParam } = await import("/lib/js/ZK/JuceParam.js");

test("before the plug-in describes it, a parameter has no index, the range 0..1 and the value 0", () => {
  const param = new JuceRotaryParam({ name: "Decay" });
  assert.deepEqual([param.index, param.min, param.max, param.value, param.label], [undefined, 0, 1, 0, "Decay"]);
  assert.deepEqual([param.width, param.precision, param.center], [0.8, 0, (1 - 0.8) / 2]);
});

test("the description sets range and unit; missing or falsy fields take their defaults", () => {
  const param = new JuceRotaryParam({ name: "Predelay", label: "Pre" });
  param.init({ index: 10, value: 0, unit: "ms", min: 0, max: 500, default: 20, exponent: 2 });
  assert.deepEqual(
    [param.index, param.value, param.unit, param.min, param.max, param.default, param.exponent, param.label],
    [10, 0, "ms", 0, 500, 20, 2, "Pre"],
  );
  param.init({ index: 3, max: 100 });
  assert.deepEqual([param.exponent, param.unit, param.default], [1, "", 0]);
});

test("a unit that begins with a letter is separated from the number; symbols and entities are not", () => {
  const separated = (unit) => {
    const param = new JuceRotaryParam({ name: "x" });
    param.init({ index: 0, unit, max: 1 });
    return param.shouldSeparateUnitFromValue;
  };
  assert.deepEqual(["dB", "Hz", "ms", "%", "&deg;", "°", ""].map(separated), [true, true, true, false, false, false, false]);
});

test("discrete parameters list their steps as text and accept only integers inside the range", () => {
  const radio = new JuceRadioParam({ name: "Sphere" });
  radio.init({ index: 0, min: 0, max: 3 });
  assert.deepEqual(radio.values, ["0", "1", "2", "3"]);
  const cases = [[0, true], [3, true], [2, true], [1.5, false], [4, false], [-1, false], ["2", false]];
  for (const [value, valid] of cases) assert.equal(radio.isValid(value), valid, `radio ${value}`);
  const button = new JuceButtonParam({ name: "Mod" });
  button.init({ index: 15, min: 0, max: 1 });
  assert.deepEqual(button.values, ["0", "1"]);
  const rotary = new JuceRotaryParam({ name: "Volume" });
  rotary.init({ index: 6, min: -18, max: 18 });
  assert.deepEqual([-18, 18, 0.25, -18.001, 18.5].map((v) => rotary.isValid(v)), [true, true, true, false, false]);
});

test("an invalid or unchanged value is refused before anything is sent", () => {
  const param = new JuceRadioParam({ name: "Sphere" });
  param.init({ index: 0, min: 0, max: 3, value: 1 });
  // A send would reach the bridge's script, which warns here that it knows no native functions.
  const logged = [];
  const [log, warn] = [console.log, console.warn];
  console.log = console.warn = (...args) => logged.push(args.join(" "));
  try {
    param.update(7);
    param.update(undefined);
    param.update(1);
  } finally {
    [console.log, console.warn] = [log, warn];
  }
  assert.equal(param.value, 1);
  assert.deepEqual(logged, ["Invalid value for Juce Parameter Sphere 7"]);
});

// The native calls the parameter objects make, as [function name, ...arguments], through the bridge's
// page script with a backend that records what it is asked to send; `restore` puts the bridge back.
function recordNativeCalls() {
  const calls = [];
  const { initialisationData, backend } = window.__JUCE__;
  window.__JUCE__ = {
    initialisationData: { ...initialisationData, __juce__functions: ["setParamValue", "beginParamGesture", "endParamGesture"] },
    backend: { addEventListener: () => {}, emitEvent: (eventId, { name, params }) => calls.push([name, ...params]) },
  };
  return { calls, restore: () => (window.__JUCE__ = { initialisationData, backend }) };
}

test("each edit sends its values between one begin and one end of its parameter's gesture", () => {
  const { calls, restore } = recordNativeCalls();
  const begin = ["beginParamGesture", 4];
  const end = ["endParamGesture", 4];
  const set = (value) => ["setParamValue", 4, value];
  // Steps as the controls make them: "in" a value while an edit goes on, "end" the edit's last value,
  // "update" a value that is a whole edit (a radio or switch click, a program's value).
  const cases = [
    ["a drag", [["in", 10], ["in", 20], ["in", 30], ["end", 30]], [begin, set(10), set(20), set(30), end]],
    ["a drag back to where it started", [["in", 10], ["in", 0], ["end", 0]], [begin, set(10), set(0), end]],
    ["a drag that never leaves the stored value", [["in", 0], ["end", 0]], []],
    ["a reset (input, then change)", [["in", 5], ["end", 5]], [begin, set(5), end]],
    ["a typed value (change alone)", [["end", 7]], [begin, set(7), end]],
    ["a refused typed value", [["end", 700]], []],
    ["a click", [["update", 2]], [begin, set(2), end]],
    ["two drags", [["in", 1], ["end", 2], ["in", 3], ["end", 3]], [begin, set(1), set(2), end, begin, set(3), end]],
  ];
  const log = console.log;
  console.log = () => {};
  try {
    for (const [what, steps, expected] of cases) {
      const param = new JuceRotaryParam({ name: "Decay" });
      param.init({ index: 4, min: 0, max: 100, value: 0 });
      calls.length = 0;
      for (const [kind, value] of steps) {
        if (kind === "in") param.updateInEdit(value);
        else if (kind === "end") param.endEdit(value);
        else param.update(value);
      }
      assert.deepEqual(calls, expected, what);
    }
  } finally {
    console.log = log;
    restore();
  }
});
