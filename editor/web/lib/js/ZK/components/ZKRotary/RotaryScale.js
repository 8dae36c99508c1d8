// The knob's arithmetic: values in the parameter's units against angles in turns (0 straight up,
// positive clockwise, the travel centred on 0), dragging, and the value text. Pure functions.

// The knob keeps its angle to this many decimals, so sub-pixel moves do not flood the parameter.
export const ANGLE_DECIMALS = 5;
// A vertical pixel of drag turns the knob by this share of a turn (finer with Shift).
export const TURN_PER_PIXEL = 1 / 360;
export const TURN_PER_PIXEL_FINE = 1 / 1800;

// Halves upward, after the smallest double increment (so that 0.000005 - ε still rounds up).
export function roundAngle(angle) {
  const scale = 10 ** ANGLE_DECIMALS;
  return Math.floor((angle + 2 ** -52) * scale + 0.5) / scale;
}

// Values outside the range are clamped to the nearest end.
export function valueToAngle(value, { min, max, width, exponent }) {
  const span = max - min;
  const norm = span === 0 ? 0 : Math.min(1, Math.max(0, (value - min) / span));
  return (Math.pow(norm, 1 / exponent) - 0.5) * width;
}

export function angleToValue(angle, { min, max, width, exponent }) {
  const position = Math.min(1, Math.max(0, angle / width + 0.5));
  return min + (max - min) * Math.pow(position, exponent);
}

// A full-turn knob turns round endlessly; any other stops at the ends of its travel.
export function limitAngle(running, width) {
  if (width === 1.0) return ((((running + 0.5) % 1) + 1) % 1) - 0.5;
  return Math.min(width / 2, Math.max(-width / 2, running));
}

// The running angle after a vertical move of `dy` pixels (screen y grows downwards: up raises).
export function dragAngle(running, dy, fine) {
  return running - dy * (fine ? TURN_PER_PIXEL_FINE : TURN_PER_PIXEL);
}

const PREFIXES = new Map([
  [-1, "m"],
  [1, "k"],
  [2, "M"],
]);

// Rounds halves upward to `precision` decimals and prints exactly that many; no minus sign on a zero.
export function formatNumber(value, precision) {
  const scale = 10 ** precision;
  const rounded = Math.floor(value * scale + 0.5) / scale;
  return (rounded === 0 ? 0 : rounded).toFixed(precision);
}

// The knob's value text: number, then unit (after a space when separated); with adaptation, kilo and
// milli prefixes and one decimal.
export function formatValue(value, { precision = 0, unit = "", adaptUnit = false, separateUnit = false } = {}) {
  let shown = value;
  let digits = precision;
  let prefix = "";
  if (adaptUnit) {
    const k = Math.floor(Math.log10(value) / 3);
    if (k !== 0 && Number.isFinite(k)) {
      shown = value / 10 ** (3 * k);
      digits = 1;
      prefix = PREFIXES.get(k) ?? "";
    }
  }
  const fullUnit = prefix + unit;
  return formatNumber(shown, digits) + (fullUnit && separateUnit ? " " : "") + fullUnit;
}

// The power of a thousand that the prefix typed before a unit stands for: the prefix as shown, or in
// another case where that is still one prefix ("K" is kilo; "m" and "M" are two).
function prefixPower(typed) {
  const matching = (same) => [...PREFIXES].filter(([, shown]) => same(shown));
  const [exact] = matching((shown) => shown === typed);
  if (exact) return exact[0];
  const loose = matching((shown) => shown.toLowerCase() === typed.toLowerCase());
  return loose.length === 1 ? loose[0][0] : undefined;
}

// The unit typed after a number, as a factor of the parameter's own unit, or undefined when it is not
// that unit: the unit itself in any case, or, on a knob that adapts its unit, with the kilo or milli
// prefix it shows.
function typedUnitScale(typed, unit, adaptUnit) {
  if (unit === "") return undefined;
  const lower = typed.toLowerCase();
  const base = unit.toLowerCase();
  if (lower === base) return 1;
  if (!adaptUnit || !lower.endsWith(base)) return undefined;
  const power = prefixPower(typed.slice(0, typed.length - unit.length));
  return power === undefined ? undefined : 1000 ** power;
}

// The value typed in the knob's text field, or NaN when the text is not one number in [min, max]: a
// plain decimal with a point or a comma, optionally followed by the unit (`unit` as text, not HTML).
// Anything else refuses the whole text: a field typed into after its old value reads "500.0123.4",
// whose leading number is not what was meant. So does a number that reads two ways: "1,500" is 1500
// where the comma groups thousands and 1.5 where it is the decimal point, and "1.500,5" groups them
// with a point.
export function readTypedValue(text, { unit = "", adaptUnit = false, min = -Infinity, max = Infinity } = {}) {
  const match = /^\s*([+-]?[\d.,]*\d[\d.,]*)\s*(\S*)\s*$/.exec(String(text));
  if (!match) return NaN;
  const [, digits, typedUnit] = match;
  if ((digits.match(/[.,]/g) ?? []).length > 1 || /,\d{3}$/.test(digits)) return NaN;
  const scale = typedUnit === "" ? 1 : typedUnitScale(typedUnit, unit, adaptUnit);
  if (scale === undefined) return NaN;
  const value = Number(digits.replace(",", ".")) * scale;
  return value >= min && value <= max ? value : NaN;
}
