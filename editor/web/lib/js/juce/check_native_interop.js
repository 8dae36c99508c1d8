// The plug-in's web view installs window.__JUCE__ (initialisation data and the event backend) with the
// first script of every page. A page opened any other way (a file in a plain browser while working on
// the page) gets an inert stand-in, so that its modules still load, and an error that says why nothing
// reaches the plug-in.
const bridge = window.__JUCE__;

if (typeof bridge !== "object" || bridge === null || typeof bridge.backend !== "object" ||
    typeof bridge.initialisationData !== "object") {
  console.error("The native bridge is missing: this page is not running in the plug-in's web view");
  window.__JUCE__ = {
    initialisationData: { __juce__functions: [] },
    backend: {
      addEventListener: (eventId) => [eventId, -1],
      removeEventListener: () => {},
      emitEvent: () => {},
      emitByBackend: () => {},
    },
  };
}
