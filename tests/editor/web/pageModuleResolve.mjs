// Resolve hook of pageModules.mjs (runs on node's loader thread).
import { readdirSync, statSync } from "node:fs";
import { basename, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const sourceDir = process.env.TWV_PAGE_SOURCE_DIR ?? join(here, "../../../editor/web");
const buildDir = process.env.TWV_PAGE_BUILD_DIR;
const litEntry = pathToFileURL(join(here, "../../../editor/page/lit.js")).href;

// Absolute addresses of the page's URL space.
const PAGE_ROOTS = ["/lib/", "/js/", "/css/", "/img/", "/font/"];

// The page's files by name (the resource provider's own rule: names are unique).
const byName = new Map();
function index(dir) {
  if (!dir) return;
  for (const entry of readdirSync(dir)) {
    const path = join(dir, entry);
    if (statSync(path).isDirectory()) index(path);
    else if (!byName.has(entry)) byName.set(entry, pathToFileURL(path).href);
  }
}
index(sourceDir);
index(buildDir);

const isPageFile = (url) => url?.startsWith(pathToFileURL(sourceDir).href) || (buildDir && url?.startsWith(pathToFileURL(buildDir).href));

export async function resolve(specifier, context, nextResolve) {
  const fromPage = PAGE_ROOTS.some((root) => specifier.startsWith(root)) || (specifier.startsWith(".") && isPageFile(context.parentURL));
  if (!fromPage) return nextResolve(specifier, context);
  const name = basename(specifier);
  if (name === "lit.min.js") return { url: litEntry, shortCircuit: true };
  if (specifier.startsWith(".")) {
    try {
      return await nextResolve(specifier, context);
    } catch {
      // flat layout: fall through to the name
    }
  }
  const url = byName.get(name);
  if (!url) throw new Error(`page module not found: ${specifier}`);
  return { url, shortCircuit: true };
}
