// The product's layout element "zk-layout": the logo, the reverb, preset and mix controls, the
// visualisation screen with its geometry knobs, and the equaliser column, inside the shell's frame.
// Page thread only.
import { html, nothing, svg } from "../lib/js/lit.min.js";
import { ZKLayout } from "/lib/js/ZK/components/ZKLayout.js";

const STEP_SYMBOLS = ["I", "II", "III", "IIII"];
const SCREEN_CONTROL = { class: "qlf", style: "--stroke-color: rgba(235, 118, 11, 1); --distance-label: 110%" };
const EQ_CONTROL = { class: "eq label-right" };
const KNOB = { class: "qlf" };

// Grid stops: [offset, class, opacity]; the classed stops follow Contour. Fragments inside the <svg> are
// `svg` templates: an `html` one would make XHTML elements there, which SVG does not draw.
const GRID_STOPS = [
  ["0%", "grid-gradient-outer", 0.15],
  ["10%", "grid-gradient-inner", 0.15],
  ["25%", "", 0.12],
  ["75%", "", 0.12],
  ["90%", "grid-gradient-inner", 0.15],
  ["100%", "grid-gradient-outer", 0.15],
];
const gridStops = () =>
  GRID_STOPS.map(
    ([offset, cls, opacity]) =>
      svg`<stop offset=${offset} class=${cls} stop-color="rgb(235, 118, 11)" stop-opacity=${opacity}></stop>`,
  );
const GRID_AT = [25, 50, 75];

function screenBackground() {
  return html`<svg id="screen-background" viewBox="0 0 100 100">
    <defs>
      <linearGradient id="grid-gradient-vertical" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="0" y2="100%">
        ${gridStops()}
      </linearGradient>
      <linearGradient id="grid-gradient-horizontal" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="100%" y2="0">
        ${gridStops()}
      </linearGradient>
      <linearGradient id="arcs-gradient" x1="0" y1="0" x2="0" y2="1">
        <stop offset="0" class="arcs-gradient-inner" stop-color="rgba(235, 118, 11, 0.86)"></stop>
        <stop offset="1" class="arcs-gradient-outer" stop-color="rgba(235, 118, 11, 0.086)"></stop>
      </linearGradient>
    </defs>
    <g id="grid">
      ${GRID_AT.map((x) => svg`<line class="vertical" x1=${x} y1="-0.25" x2=${x} y2="100"></line>`)}
      ${GRID_AT.map((y) => svg`<line class="horizontal" x1="-0.25" y1=${y} x2="100" y2=${y}></line>`)}
    </g>
    <line class="wedge" x1="21.5" y1="0" x2="50" y2="50"></line>
    <line class="wedge" x1="78.5" y1="0" x2="50" y2="50"></line>
    <g id="arcs">
      <path id="left"></path>
      <path id="right"></path>
    </g>
  </svg>`;
}

export class TWVLayout extends ZKLayout {
  static properties = { plugin: { attribute: false } };

  render() {
    const plugin = this.plugin;
    if (!plugin) return nothing;
    const p = (id) => plugin.getParameter(id);
    return super.render(html`
      <div id="logo-column" class="column">
        <div class="logo-plugin column">
          <span id="plugin-collection">Tarnwell</span>
          <span id="plugin-name">REVERB</span>
        </div>
        <div class="logo-verrin"><img src="/lib/img/verrin.svg" alt="" /></div>
      </div>
      <div id="params-column" class="row">
        <div id="reverb-params-column" class="row">
          <div class="column params">${p("size").render(KNOB)}${p("style").render(KNOB)}</div>
          <div id="reverb-mod-column" class="column params">${p("modulation").render(KNOB)}</div>
          <div class="column params">${p("decay").render(KNOB)}${p("predelay").render(KNOB)}</div>
        </div>
        <div id="preset-column" class="column params">
          ${p("sphere").render({ class: "radio-button qlf", symbols: STEP_SYMBOLS })}
          ${p("contour").render({
            class: "radio-button qlf",
            symbols: STEP_SYMBOLS,
            style: "--transform-symbol: rotate(90deg)",
          })}
        </div>
        <div id="visualization-column" class="row">
          <div id="screen-contour">
            <div id="screen" class="row">
              <div id="display">${screenBackground()}<canvas id="viz"></canvas></div>
              <div class="geometry-controls column">
                ${p("azimuth").render(SCREEN_CONTROL)}${p("elevation").render(SCREEN_CONTROL)}${p("width").render(
                  SCREEN_CONTROL,
                )}
              </div>
            </div>
          </div>
          <div id="eq-column" class="column">
            ${p("highcut").render(EQ_CONTROL)}${p("midfreq").render(EQ_CONTROL)}
            <div class="eq-tick"></div>
            ${p("midgain").render(EQ_CONTROL)}${p("lowcut").render(EQ_CONTROL)}
          </div>
        </div>
        <div id="mix-column" class="column params">${p("volume").render(KNOB)}${p("amount").render(KNOB)}</div>
      </div>
    `);
  }
}

customElements.define("zk-layout", TWVLayout);
export default TWVLayout;
