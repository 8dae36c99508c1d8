// Entry of the page's blur module (lib/js/stackBlur.js).
export * from "stackblur-canvas";
