// A page that says it shows before it has drawn anything, and draws two seconds later: the cover over it
// must wait for its pixels, not go on its word. The test program learns of the paint ("painting") before
// the page makes it, so any "shown" that comes first came on the word alone.
import { getNativeFunction } from "/lib/js/juce/index.js";

window.webkit.messageHandlers.pageShown.postMessage("said before painting");
setTimeout(async () => {
  await getNativeFunction("painting")();
  document.body.classList.add("painted");
}, 2000);
