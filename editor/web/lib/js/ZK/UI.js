// The page shell: joins the client to the document. Requests re-renders, throttles redraws, runs the
// resize pass that sizes canvases and control skins, opens dialogs, places the context menus and binds
// the page-wide callback table (the resize grip among it). Owned by the client as `plugin.UI`. Page
// script thread.
import { Debug, callNativeFunction, newestOnly, oncePerFrame, throttle } from "/lib/js/ZK/utils.js";
import { NativeFunction } from "/lib/js/ZK/PageProtocol.js";

const REDRAW_WINDOW_MS = 1000 / 60;
// Where a context menu opens relative to the pointer.
const MENU_OFFSET = { x: 2, y: -6 };

// The resize grip's drag: the moves ask the plug-in for a window of the dragged size, one request at a
// time and the newest size only; the plug-in keeps its aspect and the page follows through the window's
// resize event.
function gripListener(type, pressEvent) {
  if (type !== "pointermove") return undefined;
  const start = { x: pressEvent.pageX, y: pressEvent.pageY, width: window.innerWidth, height: window.innerHeight };
  const towardsLeft = this.classList.contains("ne-sw");
  const ask = newestOnly((...rectangle) => callNativeFunction(NativeFunction.fitWindowInRectangle, ...rectangle));
  return (evt) => {
    const dx = evt.pageX - start.x;
    const dy = evt.pageY - start.y;
    const offsetX = towardsLeft ? start.x - evt.pageX : 0;
    const offsetY = towardsLeft ? start.y - evt.pageY : 0;
    ask(offsetX, offsetY, start.width + (towardsLeft ? -dx : dx), start.height + dy);
  };
}

export class UI {
  constructor(plugin) {
    this.plugin = plugin;
    this.layout = null;
    this._requestRedraw = throttle(() => requestAnimationFrame(() => this.plugin.onDraw()), REDRAW_WINDOW_MS);
    this.Callbacks = this._makeCallbacks();
  }

  setLayout(layout) {
    this.layout = layout;
    layout.setPlugin(this.plugin);
  }

  updateLayout() {
    this.layout?.requestUpdate();
  }

  // A value from the plug-in moves its own control only: a render of the whole layout for each event
  // of an automated parameter costs the page most of its time. The attribute is the one the layout's
  // binding sets, so that the layout's next render finds it there.
  showParameter(param) {
    const control = document.getElementById(param.id);
    const value = String(param.value);
    if (control && control.getAttribute("value") !== value) control.setAttribute("value", value);
  }

  updateHeader() {
    this.layout?.header?.requestUpdate();
  }

  updateDialog() {
    this.layout?.dialog?.requestUpdate();
  }

  setUpdateData(data) {
    this.layout?.header?.setUpdateData?.(data);
  }

  setHeaderModified(mode) {
    document.querySelector("zk-header")?.classList.toggle("modified", !!mode);
  }

  addClass({ selector, className }) {
    document.querySelector(selector)?.classList.add(className);
  }

  removeClass({ selector, className }) {
    document.querySelector(selector)?.classList.remove(className);
  }

  redraw(delayMs = 0) {
    setTimeout(() => this._requestRedraw(), delayMs);
  }

  // Canvases take their parent's size in device pixels; control frames carry their container's size
  // as --width and --height, by which the skins scale. Assigning a canvas's size clears it, even the size
  // it has: only a changed size is assigned, so a layout that keeps a canvas's size keeps its picture.
  _resize(evt) {
    const ratio = window.devicePixelRatio || 1;
    for (const canvas of document.querySelectorAll("canvas:not(.fixed)")) {
      const parent = canvas.parentElement;
      if (!parent) continue;
      const width = Math.trunc(parent.clientWidth * ratio);
      const height = Math.trunc(parent.clientHeight * ratio);
      if (canvas.width !== width || canvas.height !== height) [canvas.width, canvas.height] = [width, height];
    }
    for (const frame of document.querySelectorAll(".zk-param")) {
      const container = frame.querySelector(".param-container");
      if (!container) continue;
      const style = getComputedStyle(container);
      frame.setAttribute("style", `--width: ${parseInt(style.width, 10)}; --height: ${parseInt(style.height, 10)}`);
    }
    this.plugin.onResize(evt);
  }

  _openDialog(id, data) {
    const dialog = this.layout?.dialog;
    if (!dialog) return Promise.reject(new Error("no dialog"));
    return dialog.open(id, data);
  }

  openAboutDialog() {
    return this._openDialog("about").catch(() => {});
  }

  openConfirmationDialog(data) {
    return this._openDialog("confirm", data);
  }

  openInputDialog(data) {
    return this._openDialog("input", data);
  }

  closeDialog() {
    this.layout?.dialog?.close();
  }

  setVisibility({ className, id, selector, visible }) {
    if (visible === undefined) return;
    const elements = className
      ? [...document.getElementsByClassName(className)]
      : [id ? document.getElementById(id) : document.querySelector(selector)].filter(Boolean);
    const [from, to] = visible ? ["hidden", "visible"] : ["visible", "hidden"];
    for (const element of elements) element.classList.replace(from, to);
  }

  // Places elements at a page position, moved back inside the window when they would leave it.
  setPosition({ className, id, position }) {
    const elements = className ? [...document.getElementsByClassName(className)] : [document.getElementById(id)].filter(Boolean);
    for (const element of elements) {
      let { x, y } = position;
      if (x + element.offsetWidth >= window.innerWidth) x = window.innerWidth - element.offsetWidth;
      if (y + element.offsetHeight >= window.innerHeight) y = window.innerHeight - element.offsetHeight;
      element.style.left = `${x}px`;
      element.style.top = `${y}px`;
    }
  }

  forEach(name, callback) {
    if (name.startsWith(".")) [...document.getElementsByClassName(name.slice(1))].forEach(callback);
  }

  addTemporaryEventListener(div, type, triggerEvt) {
    try {
      if (typeof div.getEventListener !== "function") return;
      const listener = div.getEventListener(type, triggerEvt);
      div["on" + type] = typeof listener === "function" ? listener : null;
    } catch (error) {
      console.log(error);
    }
  }

  removeTemporaryEventListener(div, type) {
    div["on" + type] = null;
  }

  _showContextMenu(id, evt) {
    this.setVisibility({ id, visible: true });
    this.setPosition({ id, position: { x: evt.pageX + MENU_OFFSET.x, y: evt.pageY + MENU_OFFSET.y } });
  }

  // The page-wide callback table: key (window, body, #id, .class or tag name) -> event -> handler; the
  // entry "functions" copies its functions onto the elements.
  _makeCallbacks() {
    const ui = this;
    return {
      // One layout pass per frame, for the newest size: a pass for each size the window went through would
      // fall behind a dragged window.
      window: { resize: oncePerFrame((evt) => ui._resize(evt)) },
      body: {
        contextmenu: (evt) => {
          if (!Debug) evt.preventDefault();
        },
        click: (evt) => {
          if (!evt.ctrlKey) ui.setVisibility({ className: "contextmenu", visible: false });
        },
      },
      "#zk_container": {
        contextmenu: (evt) => {
          if (Debug) return;
          ui._showContextMenu("contextmenu", evt);
          evt.preventDefault();
        },
      },
      "zk-dialog": {
        mousedown: (evt) => {
          if (evt.target === evt.currentTarget) ui.closeDialog();
        },
      },
      ".zk_resizer": { functions: { getEventListener: gripListener } },
      "#zk_context_ui_reset": { click: () => callNativeFunction(NativeFunction.setSettingValue, "ui_w", 0) },
      "#zk_context_paste": { mousedown: () => document.execCommand("paste") },
      "#zk_export_preset": { click: () => callNativeFunction(NativeFunction.exportPluginPreset) },
      ".zk_pointer_capture": {
        pointerdown: (evt) => {
          if (evt.button !== 0 || evt.buttons !== 1 || evt.ctrlKey || evt.altKey) return;
          const div = evt.currentTarget;
          div.classList.add("pressed");
          ui.addTemporaryEventListener(div, "pointermove", evt);
          div.setPointerCapture(evt.pointerId);
        },
        pointerup: (evt) => {
          const div = evt.currentTarget;
          div.classList.remove("pressed");
          if (div.hasPointerCapture(evt.pointerId)) div.releasePointerCapture(evt.pointerId);
          ui.removeTemporaryEventListener(div, "pointermove");
        },
      },
      ".zk_open_about": { click: () => ui.openAboutDialog() },
    };
  }

  _elementsFor(key) {
    if (key === "window") return [window];
    if (key === "body") return [document.body];
    if (key.startsWith("#")) return [document.getElementById(key.slice(1))].filter(Boolean);
    if (key.startsWith(".")) return [...document.getElementsByClassName(key.slice(1))];
    return [...document.getElementsByTagName(key)];
  }

  // Binds the table once, to the elements present now.
  registerCallbacks() {
    for (const [key, entry] of Object.entries(this.Callbacks)) {
      for (const element of this._elementsFor(key)) {
        for (const [event, handler] of Object.entries(entry)) {
          if (event === "functions") Object.assign(element, handler);
          else element.addEventListener(event, handler);
        }
      }
    }
  }
}
