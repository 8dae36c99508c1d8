// The knob's own layout: size, layers, value label placement, text entry. Every look builds on it.
import { css } from "/lib/js/lit.min.js";

export const rotaryBaseStyle = css`
  :host {
    display: block;
    width: 150px;
    height: 150px;
    aspect-ratio: 1;
    position: relative;
  }
  #background,
  .svg {
    position: absolute;
    inset: 0;
    border-radius: 50%;
    border: 1px solid transparent;
  }
  .svg {
    cursor: ns-resize;
  }
  #mark-layer {
    pointer-events: none;
  }
  .digital .svg {
    cursor: ns-resize;
  }
  svg {
    width: 100%;
    height: 100%;
    overflow: visible;
  }
  #circle-display {
    fill: none;
  }
  #track path,
  #value-arc {
    fill: none;
    stroke-width: 8;
    stroke-linecap: round;
  }
  /* Above the page's other layers (the glow of the knobs lies at 1): a read-out shows whole. */
  value {
    position: absolute;
    z-index: 10;
    top: var(--distance-label, 110%);
    left: 50%;
    transform: translateX(-50%);
    white-space: nowrap;
    opacity: 0;
    pointer-events: none;
  }
  :host(.label-right) value {
    top: 50%;
    left: var(--distance-label, 110%);
    transform: translateY(-50%);
    text-align: left;
  }
  .svg:hover ~ value,
  .editable value {
    opacity: 1;
    transition: none;
  }
  value input {
    display: none;
    pointer-events: auto;
    font: inherit;
    color: inherit;
    background: transparent;
    border: none;
    outline: none;
    text-align: center;
  }
  .editable value div {
    display: none;
  }
  .editable value input {
    display: inline-block;
  }
  /* A typed text that was refused: red until it is edited. */
  .refused value {
    box-shadow: 0 0 0 2px rgb(235, 25, 4);
  }
  .refused value input {
    color: rgb(235, 25, 4);
  }
  graduation {
    position: absolute;
    inset: 0;
    pointer-events: none;
    display: flex;
    flex-direction: column;
    align-items: center;
  }
  graduation indicator {
    font-family: "GraduationIndicator", sans-serif;
  }
  graduation button {
    pointer-events: auto;
    background: none;
    border: none;
    cursor: pointer;
  }
`;
