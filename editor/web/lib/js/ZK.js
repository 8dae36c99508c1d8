// The page framework's exports for product code: the client, the bridge namespace and its helpers.
export * as Juce from "/lib/js/juce/index.js";
export { Plugin } from "/lib/js/ZK/Plugin.js";
export {
  Debug,
  callNativeFunction,
  sendParameterValue,
  throttle,
  hasOwnProperty,
  addJuceEventListener,
} from "/lib/js/ZK/utils.js";
