// The knob "zk-rotary": one continuous value on a skewed scale, kept as an angle in turns. Vertical drag
// (finer with Shift), double click or Alt-press to reset, right click to type a value (a text that is
// not one number in range is refused: marked, the field stays open), graduation buttons around the
// analogue look; a digital look draws the travel as arcs. Fires "input" while the value moves and
// "change" when an edit ends. Page script thread.
import { html, svg, nothing, unsafeHTML } from "/lib/js/lit.min.js";
import { ZKSkinnedElement } from "/lib/js/ZK/components/ZKElement.js";
import {
  angleToValue, valueToAngle, limitAngle, dragAngle, roundAngle, formatValue, formatNumber, readTypedValue,
} from "/lib/js/ZK/components/RotaryScale.js";
import { placeReadout } from "/lib/js/ZK/components/ReadoutPlacement.js";
import { rotaryBaseStyle } from "./style/ZKRotaryStyleBase.js";
import { rotaryStyleDefault } from "./style/ZKRotaryStyleDefault.js";
import { rotaryStyleQLF } from "./style/ZKRotaryStyleQLF.js";
import { rotaryStyleEQ } from "./style/ZKRotaryStyleEQ.js";
import { rotaryStyleCompass } from "./style/ZKRotaryStyleCompass.js";

const ARC_RADIUS = 44; // 50 minus half the stroke and a margin
const GRADUATION_LEAN_EM = 0.5;
const READOUT_MARGIN = 2; // pixels kept free between a read-out and the window's edge

function arcPoint(f) {
  return [50 + ARC_RADIUS * Math.sin(-2 * Math.PI * f), 50 + ARC_RADIUS * Math.cos(2 * Math.PI * f)];
}

// The SVG path of the arc from fraction f1 to f2 of a turn (0 at the bottom, clockwise on screen).
export function arcPath(f1, f2) {
  const [x1, y1] = arcPoint(f1);
  const [x2, y2] = arcPoint(f2);
  const large = Math.abs(f2 - f1) > 0.5 ? 1 : 0;
  const sweep = f2 < f1 ? 0 : 1;
  return `M ${x1} ${y1} A ${ARC_RADIUS} ${ARC_RADIUS} 0 ${large} ${sweep} ${x2} ${y2}`;
}

// Properties whose change keeps the real value and default.
const RANGE_KEYS = ["min", "max", "width"];

export class ZKRotary extends ZKSkinnedElement {
  static properties = {
    value: { type: Number, reflect: true, noAccessor: true },
    default: { type: Number, reflect: true, noAccessor: true },
    min: { type: Number, reflect: true, noAccessor: true },
    max: { type: Number, reflect: true, noAccessor: true },
    width: { type: Number, reflect: true, noAccessor: true },
    exponent: { type: Number, reflect: true },
    precision: { type: Number, reflect: true },
    unit: { type: String },
    shouldAdaptUnit: { type: Number, reflect: true },
    shouldSeparateUnitFromValue: { type: Number, reflect: true },
    buttons: { attribute: false },
    snapMode: { type: String, attribute: "snap-mode", reflect: true },
    isDigital: { type: Number, reflect: true },
    centerValue: { type: Number, reflect: true },
    _editing: { state: true },
    _refused: { state: true },
  };

  static styles = [ZKSkinnedElement.styles, rotaryBaseStyle, rotaryStyleDefault, rotaryStyleQLF, rotaryStyleEQ, rotaryStyleCompass];

  constructor() {
    super();
    this._range = { min: -0.5, max: 0.5, width: 0.5 };
    this.exponent = 1;
    this.precision = 0;
    this.unit = "";
    this.shouldAdaptUnit = 0;
    this.shouldSeparateUnitFromValue = 0;
    this.buttons = [];
    this.snapMode = "";
    this.isDigital = 0;
    this.centerValue = 0;
    this._normValue = 0;
    this._default = 0;
    this._given = {};
    this._editing = false;
    this._refused = false;
    this._readoutShown = false;
    this._pressedElsewhere = (evt) => {
      const field = this.renderRoot.querySelector("value input");
      if (field && !evt.composedPath().includes(field)) field.blur();
    };
  }

  disconnectedCallback() {
    super.disconnectedCallback();
    document.removeEventListener("pointerdown", this._pressedElsewhere, true);
  }

  _scale() {
    return { ...this._range, exponent: this.exponent || 1 };
  }

  // Puts the angle field ("_normValue" or "_default") at a value, which it keeps as given (in range):
  // the angle is rounded, and the value read back from it can fall just short of a rounding edge of
  // the text (2550 Hz on a 100-10000 square-law knob reads back as 2549.94, shown "2549.9").
  _place(field, value) {
    const { min, max } = this._range;
    const inRange = Math.min(Math.max(min, max), Math.max(Math.min(min, max), value));
    this[field] = roundAngle(valueToAngle(inRange, this._scale()));
    this._given[field] = { angle: this[field], value: inRange };
  }

  // The field's value: the one given at its angle (its own first: a reset takes the default's), else
  // the one the angle stands for (a drag's).
  _valueOf(field) {
    const angle = this[field];
    const given = [this._given[field], ...Object.values(this._given)].find((placed) => placed?.angle === angle);
    return given ? given.value : angleToValue(angle, this._scale());
  }

  static {
    // value and default are stored as angles of the current range.
    for (const [key, field] of [["value", "_normValue"], ["default", "_default"]]) {
      Object.defineProperty(this.prototype, key, {
        get() {
          return this._valueOf(field);
        },
        set(v) {
          const number = Number(v);
          if (Number.isNaN(number)) return;
          const old = this[key];
          this._place(field, number);
          this.requestUpdate(key, old);
        },
        configurable: true,
      });
    }
    for (const key of RANGE_KEYS) {
      Object.defineProperty(this.prototype, key, {
        get() {
          return this._range[key];
        },
        set(v) {
          const number = Number(v);
          if (Number.isNaN(number) || number === this._range[key]) return;
          const old = this._range[key];
          const [value, defaultValue] = [this.value, this.default];
          this._range = { ...this._range, [key]: number };
          this._place("_normValue", value);
          this._place("_default", defaultValue);
          this.requestUpdate(key, old);
        },
        configurable: true,
      });
    }
  }

  // Sets the angle from a candidate; fires "input" when it moved.
  _setAngle(angle) {
    const rounded = roundAngle(angle);
    if (rounded === this._normValue) return false;
    const old = this.value;
    this._normValue = rounded;
    this.requestUpdate("value", old);
    this._inputEvent();
    return true;
  }

  resetValue() {
    const old = this.value;
    this._normValue = this._default;
    this.requestUpdate("value", old);
    this._inputEvent();
    this._changeEvent();
  }

  onDblClick() {
    this.resetValue();
  }

  onContextMenu(evt) {
    this.editValue(evt);
  }

  _pointerDown(evt) {
    evt.preventDefault();
    if (evt.button !== 0) return;
    if (evt.altKey) this.resetValue();
    this._running = this._normValue;
    this._lastY = evt.clientY;
    this.capturePointer(evt);
  }

  _pointerMove(evt) {
    const dy = evt.clientY - this._lastY;
    this._lastY = evt.clientY;
    this._running = dragAngle(this._running, dy, evt.shiftKey);
    this._setAngle(limitAngle(this._running, this.width));
  }

  _buttonPressed(evt, button) {
    evt.stopPropagation();
    const old = this.value;
    this._place("_normValue", Number(button.value));
    this.requestUpdate("value", old);
    this._inputEvent();
    this._changeEvent();
  }

  // Text entry, started by a right click (or focusing the field on the analogue look).
  editValue(evt) {
    evt?.preventDefault();
    evt?.stopPropagation();
    if (this._editing) return;
    this._editing = true;
    // A press anywhere else in the page ends the entry, on a control that keeps the focus where it is
    // too (a knob's drag prevents the press's default).
    document.addEventListener("pointerdown", this._pressedElsewhere, true);
    this.updateComplete.then(() => {
      this._placeReadout();
      const field = this.renderRoot.querySelector("value input");
      field.value = formatNumber(this.value, 1);
      field.size = Math.max(1, field.value.length);
      field.focus();
      field.select();
    });
  }

  _keyDown(evt) {
    const key = evt.key;
    if (key === "Enter" || key === "Tab") {
      evt.preventDefault();
      this._cancelEditing(true);
    } else if (key === "Escape") {
      evt.preventDefault();
      this._cancelEditing(false);
    }
  }

  // The unit as text: it is HTML ("&deg;").
  _unitText() {
    const decoder = document.createElement("textarea");
    decoder.innerHTML = this.unit ?? "";
    return decoder.value;
  }

  _keyUp(evt) {
    evt.target.size = Math.max(1, evt.target.value.length);
    this._placeReadout();
  }

  // Ends the text entry, applying the typed value when asked; a text that does not read as a value is
  // refused instead: the value stays, the field stays open with its text selected, marked until edited.
  _cancelEditing(apply) {
    if (!this._editing) return;
    const field = this.renderRoot.querySelector("value input");
    if (apply) {
      const typed = readTypedValue(field.value, {
        unit: this._unitText(),
        adaptUnit: Number(this.shouldAdaptUnit) === 1,
        min: this.min,
        max: this.max,
      });
      if (Number.isNaN(typed)) {
        this._refused = true;
        field.select();
        return;
      }
      this.value = typed;
    }
    this._editing = false;
    this._refused = false;
    document.removeEventListener("pointerdown", this._pressedElsewhere, true);
    field.value = "";
    field.blur();
    if (apply) this._changeEvent();
  }

  // The focus moving elsewhere in the page (a click elsewhere, even while the window has not the keyboard)
  // ends the entry; the window losing the keyboard does not: the field stays its document's focus then. A
  // window manager that focuses on click may take the keyboard from the window for a moment right after
  // the field opened, and the browser hands it back to the field with the window: the keys typed then
  // belong in it.
  _fieldBlurred(field) {
    if (this.renderRoot.activeElement !== field) this._cancelEditing(false);
  }

  // The read-out shows while the pointer is over the knob (a drag keeps it there) and while a value
  // is typed; its text changes width as the value moves, so it is placed again after each render.
  _pointerOver(over) {
    this._readoutShown = over;
    if (over) this._placeReadout();
  }

  updated(changed) {
    super.updated?.(changed);
    if (this._readoutShown || this._editing) this._placeReadout();
  }

  // Puts the read-out on the knob's side (below it, or right of it with "label-right") when it fits
  // in the window whole there, else on another side that holds it: the window's edges, not the page's
  // boxes, are what may cut it.
  _placeReadout() {
    const value = this.renderRoot.querySelector("value");
    const frame = this.renderRoot.querySelector(".param");
    if (!value || !frame) return;
    const { left, top, width, height } = frame.getBoundingClientRect();
    if (width === 0) return;
    const knob = { left, top, width, height };
    const preferred = this.classList.contains("label-right") ? "right" : "below";
    // --distance-label is the read-out's offset as a share of the knob (110 % leaves a tenth between).
    const distance = parseFloat(getComputedStyle(this).getPropertyValue("--distance-label")) || 110;
    const gap = (Math.max(0, distance - 100) / 100) * (preferred === "right" ? knob.width : knob.height);
    // Measured to the fraction: offsetWidth rounds, and a box rounded down overhangs the margin.
    const { width: boxWidth, height: boxHeight } = value.getBoundingClientRect();
    const size = { width: boxWidth, height: boxHeight };
    const view = { width: document.documentElement.clientWidth, height: document.documentElement.clientHeight };
    const placed = placeReadout(knob, size, view, preferred, gap, READOUT_MARGIN);
    value.style.left = `${placed.left - knob.left}px`;
    value.style.top = `${placed.top - knob.top}px`;
    value.style.transform = "none";
  }

  _valueText() {
    return formatValue(this.value, {
      precision: this.precision,
      unit: this.unit,
      adaptUnit: Number(this.shouldAdaptUnit) === 1,
      separateUnit: Number(this.shouldSeparateUnitFromValue) === 1,
    });
  }

  _renderValue(focusStartsEditing) {
    return html`<value>
      <div>${unsafeHTML(this._valueText())}</div>
      <input
        size="1"
        @focus=${focusStartsEditing ? () => this.editValue() : null}
        @keydown=${(e) => this._keyDown(e)}
        @keyup=${(e) => this._keyUp(e)}
        @input=${() => (this._refused = false)}
        @blur=${(e) => this._fieldBlurred(e.target)}
      />
    </value>`;
  }

  _turnStyle() {
    return `transform: rotate(${this._normValue}turn)`;
  }

  _renderAnalogue() {
    const turn = this._turnStyle();
    const graduations = (this.buttons ?? []).map((button) => {
      const angle = valueToAngle(Number(button.value), this._scale());
      // Upright, and leaning half an em away from the knob's vertical centre line: labels on either
      // side of its bottom keep a clear gap whatever face and size the browser sets them in.
      const lean = `${Math.sign(angle) * GRADUATION_LEAN_EM}em`;
      return html`<graduation style="transform: rotate(${angle}turn) translateY(-45%)">
        <button style="transform: rotate(${-angle}turn) translateX(${lean})" @pointerdown=${(e) => this._buttonPressed(e, button)}>
          ${unsafeHTML(String(button.label))}
        </button>
        <indicator>\u{FE32}</indicator>
      </graduation>`;
    });
    return html`<div id="background" style=${turn}></div>
      <div id="svg" class="svg" style=${turn} @pointerdown=${(e) => this._pointerDown(e)}
        @pointerenter=${() => this._pointerOver(true)} @pointerleave=${() => this._pointerOver(false)}>
        <svg viewBox="0 0 100 100">
          <circle id="circle-display" cx="50" cy="50" r="45"></circle>
        </svg>
      </div>
      ${this._renderValue(true)} ${graduations}`;
  }

  // The mark turns with the value above the skin, which may be an opaque bitmap.
  _renderMark() {
    return html`<div id="mark-layer" class="svg" style=${this._turnStyle()}>
      <svg viewBox="0 0 100 100">
        <g id="mark">
          <line x1="50" y1="0" x2="50" y2="25"></line>
          <line x1="50" y1="25" x2="50" y2="50" stroke-linecap="round"></line>
        </g>
      </svg>
    </div>`;
  }

  _renderDigital() {
    const w = this.width;
    return html`<div id="svg" class="svg" @pointerdown=${(e) => this._pointerDown(e)}
        @pointerenter=${() => this._pointerOver(true)} @pointerleave=${() => this._pointerOver(false)}>
        <svg viewBox="-1 -1 101 101">
          <g id="track">
            ${svg`<path d=${arcPath((1 - w) / 2, 0.5)}></path><path d=${arcPath(0.5, (1 + w) / 2)}></path>`}
          </g>
          ${svg`<path id="value-arc" d=${arcPath(Number(this.centerValue), this._normValue + 0.5)}></path>`}
        </svg>
      </div>
      ${this._renderValue(false)}`;
  }

  render() {
    const digital = Number(this.isDigital) === 1;
    return super.render({
      className: `rotary${digital ? " digital" : ""}${this._editing ? " editable" : ""}${this._refused ? " refused" : ""}`,
      innerHTML: digital ? this._renderDigital() : this._renderAnalogue(),
      skin: digital ? {} : { className: "rotary-skin" },
      overlay: digital ? "" : this._renderMark(),
    });
  }
}

customElements.define("zk-rotary", ZKRotary);
