// Radio look "default": plain outlined keys; part of the group's styles, unused by this page.
import { css } from "/lib/js/lit.min.js";

export const radioStyleDefault = css`
  :host(.default) label skin {
    border: 2px solid rgba(255, 255, 255, 0.5);
    border-radius: 4px;
  }
  :host(.default) input:checked + label skin {
    background: rgba(255, 255, 255, 0.3);
  }
`;
