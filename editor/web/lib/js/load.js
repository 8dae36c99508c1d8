// First script of the page (classic, in the head): gives the page its initialisation values, its title,
// its entry module and its two style sheets, before the body is parsed.

// The initialisation value `name` (element 0 of what the web view installed); throws when it is missing.
function getJuceData(name) {
  const data = window.__JUCE__.initialisationData;
  if (!Object.prototype.hasOwnProperty.call(data, name)) throw new Error(`No initialisation value "${name}"`);
  return data[name][0];
}

(function () {
  document.title = getJuceData("productName");
  const head = document.head;
  const main = document.createElement("script");
  main.type = "module";
  main.src = "js/main.js";
  head.appendChild(main);
  for (const href of ["lib/css/ZK.css", "css/" + getJuceData("productCode") + ".css"]) {
    const link = document.createElement("link");
    link.rel = "stylesheet";
    link.href = href;
    head.appendChild(link);
  }
  // The About item of the context menu gets the product's name as soon as the parser has made it.
  const about = new MutationObserver(() => {
    const item = document.querySelector(".zk_open_about");
    if (item === null) return;
    item.textContent = "About " + getJuceData("productName");
    about.disconnect();
  });
  about.observe(document, { childList: true, subtree: true });
})();
