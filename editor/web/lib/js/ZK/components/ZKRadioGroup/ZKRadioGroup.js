// The radio group "zk-radio-group": a row of buttons of which exactly one is lit, for stepped
// parameters. A click on another button fires "change" with that button's value (text); values set from
// outside move the light without firing. Page script thread.
import { html } from "/lib/js/lit.min.js";
import { ZKSkinnedElement } from "/lib/js/ZK/components/ZKElement.js";
import { radioBaseStyle } from "./style/ZKRadioStyleBase.js";
import { radioStyleDefault } from "./style/ZKRadioStyleDefault.js";
import { radioStyleQLF } from "./style/ZKRadioStyleQLF.js";
import { radioStyleQLR } from "./style/ZKRadioStyleQLR.js";

export class ZKRadioGroup extends ZKSkinnedElement {
  static properties = {
    name: { type: String, reflect: true },
    values: { attribute: false, noAccessor: true },
    symbols: { attribute: false },
    value: { type: String, reflect: true, noAccessor: true },
  };

  static styles = [ZKSkinnedElement.styles, radioBaseStyle, radioStyleDefault, radioStyleQLF, radioStyleQLR];

  constructor() {
    super();
    this.name = "";
    this._values = [];
    this.symbols = [];
    this._value = "0";
    this._pos = 0;
  }

  get values() {
    return this._values;
  }
  set values(list) {
    const old = this._values;
    this._values = Array.isArray(list) ? list.map(String) : [];
    this._pos = this._values.indexOf(this._value);
    this.requestUpdate("values", old);
  }

  get value() {
    return this._value;
  }
  set value(v) {
    const old = this._value;
    this._value = String(v);
    this._pos = this._values.indexOf(this._value);
    this.requestUpdate("value", old);
  }

  _changed(evt) {
    evt.stopPropagation(); // the input's own change event does not leave the shadow tree
    this.value = evt.target.value;
    this._changeEvent();
  }

  _pressed(evt) {
    const label = evt.currentTarget;
    label.classList.add("pressed");
    label.setPointerCapture?.(evt.pointerId);
    const release = () => {
      label.classList.remove("pressed");
      label.removeEventListener("pointerup", release);
      label.removeEventListener("pointercancel", release);
    };
    label.addEventListener("pointerup", release);
    label.addEventListener("pointercancel", release);
  }

  render() {
    const entries = this._values.map(
      (value, i) => html`<input
          type="radio"
          name=${this.name}
          id="${this.name}-${i}"
          .value=${value}
          .checked=${i === this._pos}
          @change=${(e) => this._changed(e)}
        /><label for="${this.name}-${i}" part="param-${this.id}-${i}" @pointerdown=${(e) => this._pressed(e)}
          ><symbol>${this.symbols?.[i] ?? ""}</symbol><skin><shadow></shadow></skin
        ></label>`,
    );
    return html`<div class="row" part="param-${this.id}" style="--numButtons: ${this._values.length}">${entries}</div>`;
  }
}

customElements.define("zk-radio-group", ZKRadioGroup);
