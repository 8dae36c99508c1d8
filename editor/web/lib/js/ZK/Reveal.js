// The page stays out of sight (the document's flat background shows, the colour the editor paints
// around it) until it can be painted whole: its layout rendered, every font it uses loaded and every image
// it shows decoded. Without this the web view paints it half-built first: fallback fonts, no logo, blank
// knobs. Page script thread.

// Past this the page shows as it is, rather than never.
const REVEAL_DEADLINE_MS = 5000;
// WebKit holds frames back where it believes the view unseen (under the web view's cover, under some
// window managers): a frame is waited for this long at most.
const FRAME_WAIT_MS = 100;

const REVEALED_CLASS = "zk-revealed";

// Every element under root, shadow trees included (the components draw in their own).
function* elementsUnder(root) {
  for (const element of root.querySelectorAll("*")) {
    yield element;
    if (element.shadowRoot) yield* elementsUnder(element.shadowRoot);
  }
}

// The address of every image the elements under root show: their sources and their CSS backgrounds.
export function imageAddresses(root, style = (element) => getComputedStyle(element)) {
  const addresses = new Set();
  for (const element of elementsUnder(root)) {
    if (element instanceof HTMLImageElement && element.currentSrc) addresses.add(element.currentSrc);
    for (const [, address] of style(element).backgroundImage.matchAll(/url\(\s*["']?([^"')]+)["']?\s*\)/g))
      addresses.add(address);
  }
  return [...addresses];
}

function decoded(address) {
  const image = new Image();
  image.src = address;
  // An image that fails shows as it would anyway; it holds nothing up.
  return image.decode().catch(() => undefined);
}

const nextFrame = () =>
  new Promise((resolve) => {
    requestAnimationFrame(() => resolve());
    setTimeout(resolve, FRAME_WAIT_MS);
  });

// The opening's steps in ms since the page's navigation began, for the plug-in's debug log.
const steps = { script: Math.round(performance.now()) };
const step = (name) => (steps[name] = Math.round(performance.now()));

// Shows the page once it is ready; resolves then.
export async function revealWhenReady(body = document.body) {
  const ready = (async () => {
    // Two frames: the components have rendered and their styles apply, so their fonts are asked for.
    step("state");
    await nextFrame();
    await nextFrame();
    step("layout");
    await document.fonts.ready;
    step("fonts");
    await Promise.all(imageAddresses(body).map(decoded));
    step("images");
    await document.fonts.ready; // fonts asked for by what the images' wait let render meanwhile
  })();
  const deadline = new Promise((resolve) => setTimeout(resolve, REVEAL_DEADLINE_MS));
  await Promise.race([ready, deadline]);
  body.classList.add(REVEALED_CLASS);
  step("revealed");
  // The editor's web view covers WebKit's first paints (black, then the empty page) with the editor's
  // background until the page says it shows, two frames after it was revealed.
  await nextFrame();
  await nextFrame();
  step("painted");
  const timeline = Object.entries(steps).map(([name, ms]) => `${name} ${ms} ms`);
  globalThis.webkit?.messageHandlers?.pageShown?.postMessage(timeline.join(", "));
}
