// The page's modal dialog ("about", "confirm", "input"); each opening answers through one promise,
// which resolves with a truthy result and rejects on cancellation. Texts are rendered by Lit: a plain
// string is always shown as text, only a Lit template carries markup, so a program or file name can
// never inject markup. Page thread only.
import { html, nothing } from "/lib/js/lit.min.js";
import { ZKLayoutElement } from "/lib/js/ZK/components/ZKElement.js";

const FIRST_YEAR = 2025;

function yearsText(now = new Date()) {
  const year = now.getFullYear();
  return year > FIRST_YEAR ? `${FIRST_YEAR}–${year}` : String(FIRST_YEAR);
}

export class ZKDialog extends ZKLayoutElement {
  static properties = { state: { attribute: false } };

  constructor() {
    super();
    this.state = null;
    this.promise = null;
  }

  // A dialog still open is cancelled first: at most one answer is pending.
  open(id, data = {}) {
    this._rejectPending();
    this._dropFocus();
    let resolve, reject;
    const promise = new Promise((res, rej) => {
      resolve = res;
      reject = rej;
    });
    promise.resolve = resolve;
    promise.reject = reject;
    this.promise = promise;
    this.state = { id, data };
    return promise;
  }

  close(result) {
    const pending = this.promise;
    this.promise = null;
    this._dropFocus();
    this.state = null;
    if (!pending) return;
    if (result) pending.resolve(result);
    else pending.reject(result);
  }

  // A field taken out of the document while it has the focus tells nobody it lost it: the page would
  // go on holding the keyboard for a dialog that is gone.
  _dropFocus() {
    if (this.contains(document.activeElement)) document.activeElement.blur();
  }

  _rejectPending() {
    const pending = this.promise;
    this.promise = null;
    pending?.reject(undefined);
  }

  // A press on the dim background or on the close mark cancels; presses inside the box do not, and one
  // on what takes no focus there (its text, its margins) leaves the focus in the name field: the field
  // would show open with its keys going to the host.
  _onContainerPress(evt) {
    if (evt.target === evt.currentTarget) this.close();
    else if (!evt.target.closest("input, button")) evt.preventDefault();
  }

  _inputValue() {
    return this.querySelector("#dialog_input")?.value ?? "";
  }

  _submitInput(evt) {
    evt.preventDefault();
    this.close(this._inputValue() || false);
  }

  _openPasteMenu(evt) {
    const ui = this.getPlugin()?.UI;
    if (!ui) return;
    evt.preventDefault();
    evt.stopPropagation();
    ui.setPosition({ id: "contextmenu_input", position: { x: evt.pageX + 2, y: evt.pageY - 6 } });
    ui.setVisibility({ id: "contextmenu_input", visible: true });
  }

  updated() {
    if (this.state?.id === "input") this.querySelector("#dialog_input")?.focus();
  }

  _text(data) {
    return html`<div class="text">${data.innerText ?? nothing}${data.innerHTML ?? nothing}</div>`;
  }

  _buttons(data, confirm) {
    return html`<div class="row buttons">
      <button type="button" class="cancel" @click=${() => this.close(false)}>Cancel</button>
      <button type=${confirm ? "button" : "submit"} class="confirm" @click=${confirm ? () => this.close(true) : nothing}>
        ${data.button ?? "OK"}
      </button>
    </div>`;
  }

  _body() {
    const { id, data } = this.state;
    switch (id) {
      case "confirm":
        return html`<div class="column right">${this._text(data)}${this._buttons(data, true)}</div>`;
      case "input":
        return html`<div class="column right">
          ${this._text(data)}
          <form class="column" novalidate @submit=${(evt) => this._submitInput(evt)}>
            <input id="dialog_input" type="text" required .value=${data.value ?? ""}
              @contextmenu=${(evt) => this._openPasteMenu(evt)} />
            ${this._buttons(data, false)}
          </form>
        </div>`;
      case "about":
        return html`<div class="column left about">
          <div class="field_productName">${getJuceData("productName")}</div>
          <div class="version">
            v.${getJuceData("productVersion")} (build ${getJuceData("productBuildNumber")})
          </div>
          <div class="vendor row">
            <span class="field_vendorName">${getJuceData("vendorName")}</span>
            <span class="years">${yearsText()}</span>
          </div>
        </div>`;
      default:
        return nothing;
    }
  }

  render() {
    const open = this.state !== null;
    return html`<div class="container column ${open ? "visible" : "hidden"}" @mousedown=${(evt) => this._onContainerPress(evt)}>
      ${open
        ? html`<div class="content row">
            <div class="closer" @mousedown=${() => this.close()}>╳</div>
            ${this._body()}
          </div>`
        : nothing}
    </div>`;
  }
}

customElements.define("zk-dialog", ZKDialog);
export default ZKDialog;
