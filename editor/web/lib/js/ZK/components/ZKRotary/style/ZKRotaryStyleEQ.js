// Knob look "eq": a darker, smaller knob with screen-blended arcs; the small bitmap skin under "win".
// Its value label is the one of "qlf".
import { css } from "/lib/js/lit.min.js";

export const rotaryStyleEQ = css`
  :host(.eq) svg {
    width: 82%;
    height: 82%;
    margin: 9%;
    mix-blend-mode: screen;
  }
  :host(.eq) #background {
    background: url("/img/noise.jpg"), repeating-conic-gradient(#1d1e21 0 3deg, #26282c 3deg 6deg);
  }
  :host(.eq) #mark {
    opacity: 0.7;
    filter: drop-shadow(0 0 0.5px rgba(0, 0, 0, 0.9)) drop-shadow(0 0 1.5px rgba(0, 0, 0, 0.6));
  }
  /* Screen blending would lose the mark on the light bitmap skin it lies on. */
  :host(.eq) #mark-layer svg {
    mix-blend-mode: normal;
  }
  :host(.eq) #mark line {
    stroke: white;
    stroke-width: 9;
  }
  :host(.eq) #value-arc,
  :host(.eq) #track path {
    stroke: rgba(235, 118, 11, 0.875);
  }
  :host(.eq) #track path {
    opacity: 0.2;
  }
  :host(.eq.win) .rotary-skin {
    background: url("/lib/img/win-rotary-small.png") center / cover no-repeat;
  }
`;
