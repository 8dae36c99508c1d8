// Bases of the page's elements. ZKElement and ZKSkinnedElement are the controls' bases (shadow tree,
// pointer capture, "input" and "change" events); ZKLayoutElement is the base of the layout, header and
// dialog, which render into themselves so that the page's style sheets reach them. Page script thread.
import { LitElement, html, css } from "/lib/js/lit.min.js";

export class ZKElement extends LitElement {
  static styles = css`
    .row {
      display: flex;
      flex-direction: row;
    }
    .column {
      display: flex;
      flex-direction: column;
    }
    .param {
      position: relative;
      width: 100%;
      height: 100%;
    }
  `;

  // The control's frame: handlers only for what the subclass defines, `innerHTML` (a template) inside.
  render({ className = "", innerHTML = "" } = {}) {
    return html`<div
      part="param-${this.id}"
      class="param ${className}"
      @click=${this.onClick ? (e) => this.onClick(e) : null}
      @dblclick=${this.onDblClick ? (e) => this.onDblClick(e) : null}
      @contextmenu=${this.onContextMenu ? (e) => this.onContextMenu(e) : null}
    >
      ${innerHTML}
    </div>`;
  }

  capturePointer(evt) {
    evt.preventDefault();
    const target = evt.currentTarget;
    target.setPointerCapture?.(evt.pointerId);
    this._captured = { target, pointerId: evt.pointerId };
    if (this._pointerMove) {
      this._boundMove = (e) => this._pointerMove(e);
      target.addEventListener("pointermove", this._boundMove);
    }
    if (this._pointerUp) {
      this._boundUp = (e) => this._pointerUp(e);
      target.addEventListener("pointerup", this._boundUp);
      target.addEventListener("pointercancel", this._boundUp);
    }
  }

  _releasePointer() {
    const captured = this._captured;
    if (!captured) return;
    this._captured = null;
    if (captured.target.hasPointerCapture?.(captured.pointerId)) captured.target.releasePointerCapture(captured.pointerId);
    if (this._boundMove) captured.target.removeEventListener("pointermove", this._boundMove);
    if (this._boundUp) {
      captured.target.removeEventListener("pointerup", this._boundUp);
      captured.target.removeEventListener("pointercancel", this._boundUp);
    }
  }

  _pointerUp() {
    this._releasePointer();
    this._changeEvent();
  }

  _fire(type) {
    this.dispatchEvent(new CustomEvent(type, { bubbles: true, composed: true, detail: { value: this.value } }));
  }

  _changeEvent() {
    this._fire("change");
  }

  _inputEvent() {
    this._fire("input");
  }
}

export class ZKSkinnedElement extends ZKElement {
  static styles = [
    ZKElement.styles,
    css`
      skin {
        position: absolute;
        top: 0;
        left: 0;
        width: 100px;
        height: 100px;
        transform-origin: 0 0;
        transform: scale(calc(var(--width, 100) / 100));
        pointer-events: none;
      }
      shadow {
        position: absolute;
        inset: 0;
      }
      .digital skin {
        display: none;
      }
      value {
        pointer-events: none;
      }
    `,
  ];

  // `overlay` is drawn above the skin: what must stay visible on an opaque skin.
  render({ className = "", innerHTML = "", skin = {}, overlay = "" } = {}) {
    return super.render({
      className,
      innerHTML: html`${innerHTML}<skin class=${skin.className ?? ""}>${skin.innerHTML ?? ""}<shadow></shadow></skin>${overlay}`,
    });
  }
}

export class ZKLayoutElement extends LitElement {
  static properties = { plugin: { attribute: false } };

  constructor() {
    super();
    this.parent = null;
  }

  createRenderRoot() {
    return this;
  }

  setParent(parent) {
    this.parent = parent;
  }

  getPlugin() {
    return this.parent?.getPlugin();
  }

  preventDefault(evt) {
    evt.preventDefault();
    evt.stopPropagation();
    return false;
  }
}
