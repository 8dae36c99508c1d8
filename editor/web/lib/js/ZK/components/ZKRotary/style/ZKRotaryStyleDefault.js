// Knob look "default": an outline circle and mark in --stroke-color.
import { css } from "/lib/js/lit.min.js";

export const rotaryStyleDefault = css`
  :host(.default) #circle-display,
  :host(.default) #mark line {
    stroke: var(--stroke-color, white);
    stroke-width: 5;
  }
  :host(.default) value {
    font: 16px Arial, sans-serif;
    transition: opacity 0.2s;
  }
`;
