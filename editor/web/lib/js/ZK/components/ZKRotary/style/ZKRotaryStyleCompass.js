// Knob look "compass": a thin ring with a needle; part of the element's styles, unused by this page.
import { css } from "/lib/js/lit.min.js";

export const rotaryStyleCompass = css`
  :host(.compass) #circle-display {
    stroke: rgba(255, 255, 255, 0.4);
    stroke-width: 2;
  }
  :host(.compass) #mark line {
    stroke: rgb(235, 25, 4);
    stroke-width: 3;
  }
  :host(.compass) value {
    font: 14px Arial, sans-serif;
    color: white;
  }
`;
