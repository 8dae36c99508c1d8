// Lets node import the page's modules as the browser does: an absolute page address ("/lib/js/ZK/utils.js")
// or a relative one that the served, flat layout resolves is found by its file name in editor/web or
// among the files the build made (TWV_PAGE_BUILD_DIR); "/lib/js/lit.min.js" is Lit itself, in its build
// for node. Used with node --import.
import { register } from "node:module";

register("./pageModuleResolve.mjs", import.meta.url);
