// Whether the page wants the keyboard: exactly while one of its text fields has the focus (a knob's
// field, a dialog's name). The editor's web view program takes the X keyboard for the page when told
// "take" and hands it back to the host's window when told "give"; a plain click in the page leaves it
// with the host, whose shortcuts the user expects to keep. The window losing the keyboard (the host or
// the window manager taking it) does not move the document's focus, and the page cannot see where the
// keyboard is: a press that leaves a field open asks for it again (a window manager and a host move it
// on a press), and the program itself takes it back when the host's window is activated again. When the
// window is closed (hidden, minimised) with a field open, the program says so and the entry ends as Escape
// ends it: a field shown open when the window comes back would have no keyboard.
// Page script thread.

// Input types that take typed text; the others (buttons, radios, ranges) leave the keys to the host.
const TYPED_INPUT_TYPES = new Set(["text", "search", "number", "email", "url", "tel", "password"]);

export function takesTyping(element) {
  if (!element) return false;
  if (element.isContentEditable) return true;
  const tag = element.tagName;
  if (tag === "TEXTAREA") return !element.readOnly && !element.disabled;
  if (tag !== "INPUT") return false;
  return TYPED_INPUT_TYPES.has(element.type) && !element.readOnly && !element.disabled;
}

// The element that has the document's focus, inside the components' shadow trees.
export function focusedElement(root = document) {
  let element = root.activeElement;
  while (element?.shadowRoot?.activeElement) element = element.shadowRoot.activeElement;
  return element;
}

// The web view program's word that the window was closed while the page wanted the keyboard.
export const WINDOW_CLOSED_EVENT = "zk-window-closed";

// Ends the entry of the text field that has the focus: a knob's field ends as Escape ends it, its value
// unchanged.
export function endTyping(root = document) {
  const element = focusedElement(root);
  if (takesTyping(element)) element.blur();
}

function postToWebView(wanted) {
  globalThis.webkit?.messageHandlers?.keyboard?.postMessage(wanted ? "take" : "give");
}

// Tells `post` each time the page starts or stops wanting the keyboard, and again after each press in
// the page that leaves it wanting it. The focus leaving one field for another is one change of the
// document's focus: the answer is read once the focus has settled.
export function watchTyping(post = postToWebView, root = document) {
  let wanted = false;
  let toldSincePress = false;
  const check = () => {
    const now = takesTyping(focusedElement(root));
    if (now === wanted) return;
    wanted = now;
    toldSincePress = true;
    post(now);
  };
  root.addEventListener("focusin", check, true);
  root.addEventListener("focusout", () => setTimeout(check, 0), true);
  (root.defaultView ?? globalThis).addEventListener(WINDOW_CLOSED_EVENT, () => endTyping(root));
  root.addEventListener(
    "pointerdown",
    () => {
      toldSincePress = false;
      setTimeout(() => {
        check();
        if (wanted && !toldSincePress) post(true);
      }, 0);
    },
    true,
  );
}
