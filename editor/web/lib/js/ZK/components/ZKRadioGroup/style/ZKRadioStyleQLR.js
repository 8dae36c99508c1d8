// Radio look "qlr": round lamps; part of the group's styles, unused by this page.
import { css } from "/lib/js/lit.min.js";

export const radioStyleQLR = css`
  :host(.qlr) label skin {
    border-radius: 50%;
    background: radial-gradient(circle, #3a3a3a, #151515 70%);
  }
  :host(.qlr) input:checked + label skin {
    background: radial-gradient(circle, rgb(240, 100, 0), #401800 70%);
  }
`;
