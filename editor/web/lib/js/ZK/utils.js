// The page's only road to the plug-in: native functions and native events, plus the timing helpers the
// page uses to keep its traffic low. One instance per page (every module imports this same URL), so the
// debug flag and the bridge state exist once. Page script thread.
import { getNativeFunction } from "/lib/js/juce/index.js";
import { NativeFunction } from "/lib/js/ZK/PageProtocol.js";

// True while the plug-in runs in debug mode (set from the first state reply); read as a live binding.
export let Debug;

export function setDebugMode(mode) {
  Debug = !!mode;
}

export function hasOwnProperty(object, name) {
  return Object.prototype.hasOwnProperty.call(object, name);
}

// Calls the native function `name` with `args`; the promise resolves with its completion value. It never
// rejects: a name the page cannot reach resolves with null at once, after a console error.
export function callNativeFunction(name, ...args) {
  const nativeFunction = name ? getNativeFunction(name) : null;
  if (typeof nativeFunction !== "function") {
    console.error(`Couldn't access "${name}"`);
    return Promise.resolve(null);
  }
  return nativeFunction(...args);
}

// Sends a parameter's value in its own units to its host index. The completion ("true") is read as JSON
// and not used; the plug-in echoes the value it stored as a parameter event.
export function sendParameterValue({ id, value }) {
  return callNativeFunction(NativeFunction.setParamValue, id, value).then((reply) => {
    JSON.parse(reply);
  });
}

// The begin and the end of a change gesture of the parameter at host index `id`: a host records the
// values sent between them as one edit by the user.
export function beginParameterGesture(id) {
  return callNativeFunction(NativeFunction.beginParamGesture, id);
}

export function endParameterGesture(id) {
  return callNativeFunction(NativeFunction.endParamGesture, id);
}

// Listeners live as long as the page; a reload makes a fresh page with its own.
export function addJuceEventListener(name, callback) {
  return window.__JUCE__.backend.addEventListener(name, callback);
}

// Runs the callback at once, then drops every call for `delay` ms.
export function throttle(callback, delay) {
  let windowOpen = false;
  return function (...args) {
    if (windowOpen) return;
    windowOpen = true;
    setTimeout(() => {
      windowOpen = false;
    }, delay);
    callback.apply(this, args);
  };
}

// Sends with `send` (which returns a promise) one call at a time: calls made while one is unanswered give
// way to the newest, sent once the answer is in. A window resizes slower than a pointer moves; its sizes
// must not queue up behind it.
export function newestOnly(send) {
  let waiting = null;
  let busy = false;
  const next = () => {
    if (busy || waiting === null) return;
    const args = waiting;
    waiting = null;
    busy = true;
    Promise.resolve()
      .then(() => send(...args))
      .catch(() => undefined)
      .finally(() => {
        busy = false;
        next();
      });
  };
  return (...args) => {
    waiting = args;
    next();
  };
}

// Runs the callback once per frame at most, with the newest call's arguments, and always after the last
// call. Where the page's frames are held back (WebKit believes it unseen), a timer stands in.
export function oncePerFrame(callback, fallbackMs = 100) {
  let args = null;
  const run = () => {
    if (args === null) return;
    const newest = args;
    args = null;
    callback(...newest);
  };
  return (...newest) => {
    const scheduled = args !== null;
    args = newest;
    if (scheduled) return;
    requestAnimationFrame(run);
    setTimeout(run, fallbackMs);
  };
}

// Runs the callback `ms` after the first of a burst of calls, with that call's arguments; calls while
// one is pending are dropped. `cancel()` forgets the pending call.
export function delay(callback, ms) {
  let pending = null;
  const delayed = function (...args) {
    if (pending !== null) return;
    pending = setTimeout(() => {
      pending = null;
      callback.apply(this, args);
    }, ms);
  };
  delayed.cancel = () => {
    clearTimeout(pending);
    pending = null;
  };
  return delayed;
}
