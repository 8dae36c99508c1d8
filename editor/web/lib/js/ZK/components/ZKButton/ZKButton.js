// The LED button "zk-button": a two-state switch. A click toggles it and fires "change" with 0 or 1;
// every render shows the state on the body as the class "<id>_on", so page styles can follow it.
// Values set from outside change the lamp without firing. Page script thread.
import { css } from "/lib/js/lit.min.js";
import { ZKSkinnedElement } from "/lib/js/ZK/components/ZKElement.js";

export class ZKButton extends ZKSkinnedElement {
  static properties = {
    name: { type: String, reflect: true },
    values: { attribute: false },
    symbols: { attribute: false },
    value: { reflect: true, noAccessor: true },
  };

  static styles = [
    ZKSkinnedElement.styles,
    css`
      :host {
        display: block;
        height: 150px;
        aspect-ratio: 1;
      }
      skin {
        cursor: pointer;
        pointer-events: auto;
        border-radius: 50%;
        background: url("/lib/img/led.png") center / contain no-repeat;
      }
      skin::before {
        content: "";
        position: absolute;
        inset: 8%;
        border-radius: 50%;
        border: 6px solid #111;
        opacity: 0.5;
      }
      .active skin::before {
        opacity: 0.66;
      }
      skin shadow {
        border-radius: 50%;
        background: radial-gradient(circle, rgba(240, 100, 0, 1) 20%, transparent 90%);
        mix-blend-mode: plus-lighter;
        opacity: 0;
        transition: opacity 0.1s;
      }
      .active skin shadow {
        opacity: 1;
      }
      .active skin {
        box-shadow: 0 0 18px rgba(240, 100, 0, 0.6);
      }
    `,
  ];

  constructor() {
    super();
    this.name = "";
    this.values = [];
    this.symbols = [];
    this._value = 0;
  }

  get value() {
    return this._value;
  }
  set value(v) {
    const old = this._value;
    this._value = parseInt(v, 10) || 0;
    this.requestUpdate("value", old);
  }

  onClick() {
    this.value = (this.value + 1) % 2;
    this._changeEvent();
  }

  render() {
    if (this.id) document.body.classList.toggle(`${this.id}_on`, this.value !== 0);
    return super.render({ className: this.value !== 0 ? "active" : "" });
  }
}

customElements.define("zk-button", ZKButton);
