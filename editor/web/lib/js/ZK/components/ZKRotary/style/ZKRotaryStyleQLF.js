// Knob look "qlf": orange arcs, white mark, Coolvetica label in a blurred box; a bitmap skin under "win".
import { css } from "/lib/js/lit.min.js";

export const rotaryStyleQLF = css`
  :host(.qlf) svg {
    width: 92%;
    height: 92%;
    margin: 4%;
  }
  :host(.qlf) #background {
    background: url("/img/noise.jpg"), radial-gradient(circle at 50% 35%, #4a4d52, #1b1c1f 70%);
    background-blend-mode: overlay;
  }
  :host(.qlf) #value-arc {
    stroke: rgba(235, 118, 11, 0.875);
  }
  :host(.qlf) #track path {
    stroke: rgba(235, 118, 11, 0.875);
    opacity: 0.2;
  }
  :host(.qlf) #mark line {
    stroke: rgba(255, 255, 255, 0.8);
    stroke-width: 4;
  }
  /* A dark edge keeps the white mark visible where it crosses the skin's highlight. */
  :host(.qlf) #mark {
    filter: drop-shadow(0 0 0.5px rgba(0, 0, 0, 0.9)) drop-shadow(0 0 1.5px rgba(0, 0, 0, 0.6));
  }
  /* Opaque, with a light edge: a read-out may land on the black screen or on a label, and must read
     there as well as on the panel. */
  :host(.qlf) value,
  :host(.eq) value {
    font: 18px "Coolvetica", sans-serif;
    color: white;
    padding: 2px 8px;
    border-radius: 6px;
    border: 1px solid rgba(255, 255, 255, 0.35);
    background: rgb(20, 20, 24);
    transition: opacity 0.2s;
  }
  /* The page's own face (a bold cut, so no synthetic bold on top) sets the words alike in every
     browser; a fallback face of the system's may be wide enough to join them. */
  :host(.qlf) graduation button {
    font-family: "Coolvetica", sans-serif;
    font-weight: 500;
    font-size: calc(3 * var(--vh));
    color: grey;
  }
  :host(.qlf) .rotary-skin {
    background: conic-gradient(from 200deg, rgba(255, 255, 255, 0.25), transparent 25%, rgba(255, 255, 255, 0.2) 50%, transparent 75%);
    border-radius: 50%;
  }
  :host(.qlf) .rotary-skin shadow {
    border-radius: 50%;
    box-shadow: inset 0 0 0 6px rgba(0, 0, 0, 0.35), inset 0 0 0 14px rgba(255, 255, 255, 0.05);
  }
  :host(.qlf.win) .rotary-skin {
    background: url("/lib/img/win-rotary.png") center / cover no-repeat;
  }
  :host(.qlf.win) .rotary-skin shadow {
    box-shadow: none;
  }
`;
