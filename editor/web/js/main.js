// Entry module of the page: the product's client, made once for the life of the page. Its constructor
// waits for the window's load event, then puts the layout in the body and starts the exchange. The error
// report comes first, so that errors of the modules after it reach the plug-in.
import "/lib/js/ZK/ErrorReport.js";
import TWVPlugin from "./TWV.js";
import "./TWVLayout.js";

const plugin = new TWVPlugin();
export default plugin;
