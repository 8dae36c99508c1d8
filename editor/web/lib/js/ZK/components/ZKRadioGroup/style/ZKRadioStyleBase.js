// The radio group's own geometry: one square key per value in a row, skins scaled by the resize pass.
import { css } from "/lib/js/lit.min.js";

export const radioBaseStyle = css`
  :host {
    display: grid;
    grid-auto-flow: column;
    grid-auto-columns: 1fr;
    gap: 1%;
    align-items: center;
    font-family: Arial, sans-serif;
  }
  input[type="radio"] {
    display: none;
  }
  .row {
    padding: 0;
    gap: calc(0.8 * var(--vh));
    height: calc(16 * var(--vh));
    width: calc(var(--numButtons) * 16 * var(--vh) + (var(--numButtons) - 1) * 0.8 * var(--vh));
    font-size: calc(6 * var(--vh));
  }
  label {
    position: relative;
    height: 100%;
    aspect-ratio: 1;
    display: flex;
    align-items: center;
    justify-content: center;
    cursor: pointer;
  }
  symbol {
    display: block;
    position: relative;
    z-index: 1;
    transform: var(--transform-symbol, none);
    pointer-events: none;
  }
  label skin {
    width: 93px;
    height: 93px;
    transform: scale(calc(var(--height, 93) / 93));
  }
`;
