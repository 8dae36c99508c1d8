// Parameter objects: the page's view of the plug-in's host parameters (range, unit, value in the
// parameter's own units), the control that edits each, and the update rule that sends a changed value
// to the plug-in. Values that come from the plug-in are stored directly and never sent back. Every
// value sent lies inside a change gesture of the host parameter, so that a host records an edit (a whole
// knob drag, a reset, a typed value, a click) as one touch. Page script thread.
import { html, nothing, staticHtml, literal, live } from "/lib/js/lit.min.js";
import { sendParameterValue, beginParameterGesture, endParameterGesture } from "/lib/js/ZK/utils.js";
import "/lib/js/ZK/components/ZKRotary.js";
import "/lib/js/ZK/components/ZKRadioGroup.js";
import "/lib/js/ZK/components/ZKButton.js";

// Fields taken from the plug-in's description, with the value a missing or falsy field takes.
const DESCRIBED_FIELDS = [
  ["default", 0],
  ["value", 0],
  ["exponent", 1],
  ["min", 0],
  ["max", 1],
  ["unit", ""],
];

function osName() {
  try {
    return getJuceData("osName");
  } catch (error) {
    console.error(error);
    return "";
  }
}

export class JuceParam {
  constructor(options = {}) {
    this.name = options.name;
    this.label = options.label ?? options.name;
    this.id = null;
    this.plugin = null;
    this.shouldAdaptUnit = !!options.adaptUnit;
    this.index = undefined;
    for (const [field, fallback] of DESCRIBED_FIELDS) this[field] = fallback;
    this.shouldSeparateUnitFromValue = false;
    this._gestureOpen = false;
    this._editGoesOn = false;
  }

  // Takes the plug-in's description of the parameter (an entry of the state reply's "params").
  init(options) {
    this.index = options.index;
    for (const [field, fallback] of DESCRIBED_FIELDS) this[field] = options[field] || fallback;
    this.shouldSeparateUnitFromValue = /^[A-Za-z]/.test(this.unit);
  }

  isValid(value) {
    return typeof value === "number" && value >= this.min && value <= this.max;
  }

  // The page's update rule: a valid, changed value is stored, sent and announced to the client. Unless
  // a control's edit goes on, the value is a whole edit: its gesture ends with it.
  update(value) {
    this._send(value);
    if (!this._editGoesOn) this._endGesture();
  }

  // A value in the middle of a control's edit (a knob drag): the gesture stays open for the next.
  updateInEdit(value) {
    this._editGoesOn = true;
    this._send(value);
  }

  // The control's edit has ended on `value`.
  endEdit(value) {
    this._editGoesOn = false;
    this.update(value);
  }

  _send(value) {
    if (value === undefined) return;
    if (!this.isValid(value)) {
      console.log("Invalid value for Juce Parameter " + this.name, value);
      return;
    }
    if (Number(value) === Number(this.value)) return;
    this.value = value;
    // Opened by the first value that is sent: an edit that changes nothing leaves the host alone.
    if (!this._gestureOpen) {
      this._gestureOpen = true;
      beginParameterGesture(this.index);
    }
    sendParameterValue({ id: this.index, value });
    this.plugin?.onParameterChange(this);
  }

  _endGesture() {
    if (!this._gestureOpen) return;
    this._gestureOpen = false;
    endParameterGesture(this.index);
  }

  renderLabel() {
    const label =
      typeof this.label === "object" && this.label !== null
        ? this.label.innerHTML
        : html`<div>${this.label}</div><line></line>`;
    return html`<label>${label}</label>`;
  }

  _kindClass() {
    return "";
  }

  _renderControl() {
    return nothing;
  }

  render(options = {}) {
    return html`<div id="${this.id}-param" class="zk-param ${this._kindClass()} column">
      ${this.renderLabel()}
      <wrapper>${this._renderControl(options)}</wrapper>
    </div>`;
  }

  _controlClass(options) {
    return `param-container ${options.class ?? ""} ${osName()}`;
  }
}

export class JuceDiscreteParam extends JuceParam {
  init(options) {
    super.init(options);
    this.values = [];
    for (let step = this.min; step <= this.max; ++step) this.values.push(String(step));
  }

  isValid(value) {
    return super.isValid(value) && Number.isInteger(value);
  }
}

export class JuceContinuousParam extends JuceParam {}

// The controls below show their own edit at once and send it. The value they are rendered with is
// checked against the value the control holds (live), not the one last rendered: with no echo of the
// plug-in in between, the parameter may come back to that one (a program reloaded while the host's
// audio stands still), and the control must follow it.

// A radio group or a LED button: the same binding, another element.
class JuceSwitchParam extends JuceDiscreteParam {
  _renderControl(options) {
    const tag = this.constructor.tag;
    return staticHtml`<${tag}
      id=${this.id}
      class=${this._controlClass(options)}
      style=${options.style ?? ""}
      name=${this.id}
      .values=${this.values ?? []}
      .symbols=${options.symbols ?? []}
      value=${live(this.value)}
      @change=${(e) => this.update(parseInt(e.detail.value, 10))}
      >${options.htmlChild ?? nothing}</${tag}
    >`;
  }
}

export class JuceRadioParam extends JuceSwitchParam {
  static tag = literal`zk-radio-group`;
  _kindClass() {
    return "radio-param";
  }
}

export class JuceButtonParam extends JuceSwitchParam {
  static tag = literal`zk-button`;
  _kindClass() {
    return "button-param";
  }
}

export class JuceRotaryParam extends JuceContinuousParam {
  constructor(options = {}) {
    super(options);
    this.width = options.width ?? 0.8;
    this.precision = options.precision ?? 0;
    this.buttons = options.buttons ?? [];
    this.snapMode = options.snapMode ?? "";
    this.digital = !!options.digital;
    this.center = options.center ?? (1 - this.width) / 2;
  }

  _kindClass() {
    return "rotary-param";
  }

  // The range attributes come before value and default: the knob keeps its value as an angle.
  _renderControl(options) {
    return html`<zk-rotary
      id=${this.id}
      class=${this._controlClass(options)}
      isDigital=${this.digital ? "1" : "0"}
      centerValue=${this.center}
      style=${options.style ?? ""}
      min=${this.min}
      max=${this.max}
      width=${this.width}
      exponent=${this.exponent}
      value=${live(this.value)}
      default=${this.default}
      precision=${this.precision}
      .unit=${this.unit}
      shouldAdaptUnit=${this.shouldAdaptUnit ? "1" : "0"}
      shouldSeparateUnitFromValue=${this.shouldSeparateUnitFromValue ? "1" : "0"}
      snap-mode=${this.snapMode}
      .buttons=${this.buttons}
      @input=${(e) => this.updateInEdit(e.detail.value)}
      @change=${(e) => this.endEdit(e.detail.value)}
    ></zk-rotary>`;
  }
}
