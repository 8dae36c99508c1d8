// Radio look "qlf": noise-textured keys that sink in when lit or pressed; the lit caption glows orange.
import { css } from "/lib/js/lit.min.js";

export const radioStyleQLF = css`
  :host(.qlf) symbol {
    color: rgba(255, 255, 255, 0.3);
    text-shadow: 0 1px 1px rgba(0, 0, 0, 0.4);
  }
  :host(.qlf) input:checked + label symbol {
    color: rgb(235, 118, 11);
    text-shadow: 0 0 8px rgba(235, 118, 11, 0.8);
  }
  :host(.qlf) label skin {
    border-radius: 4px;
    background: url("/img/noise.jpg"), rgba(120, 140, 170, 0.06);
    background-blend-mode: color-dodge;
    box-shadow: 0 3px 6px rgba(0, 0, 0, 0.5);
  }
  :host(.qlf) label skin shadow {
    border-radius: 4px;
    box-shadow: inset 0 1px 0 rgba(255, 255, 255, 0.18), inset 0 -2px 2px rgba(0, 0, 0, 0.35);
  }
  :host(.qlf) input:checked + label skin,
  :host(.qlf) label.pressed skin {
    box-shadow: inset 0 2px 6px rgba(0, 0, 0, 0.7);
  }
  :host(.qlf) input:checked + label skin shadow,
  :host(.qlf) label.pressed skin shadow {
    box-shadow: inset 0 1px 0 rgba(255, 255, 255, 0.06);
  }
`;
