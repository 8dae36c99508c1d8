// A classic script in the head: the bridge must already be there.
window.bridgeWasFirst = typeof window.__JUCE__ === "object";
