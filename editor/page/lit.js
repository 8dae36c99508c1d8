// Entry of the page's one Lit module (lib/js/lit.min.js): the library and the directives the page uses.
export * from "lit";
export { classMap } from "lit/directives/class-map.js";
export { styleMap } from "lit/directives/style-map.js";
export { unsafeHTML } from "lit/directives/unsafe-html.js";
export { live } from "lit/directives/live.js";
export { ifDefined } from "lit/directives/if-defined.js";
export { repeat } from "lit/directives/repeat.js";
export { createRef, ref } from "lit/directives/ref.js";
export { html as staticHtml, literal } from "lit/static-html.js";
