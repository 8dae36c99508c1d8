// The page's model of the plug-in's programs: two categories of program names (factory, user), the
// address {type, index} of the current program, and the values it had when it was loaded. Pure data:
// no DOM, no native calls; the page client applies the plug-in's replies to it. Page thread only.

const SEPARATOR = "/";

// The name a user sees: the last segment of a program path ("" without a name).
export function lastSegment(name) {
  if (typeof name !== "string") return "";
  return name.slice(name.lastIndexOf(SEPARATOR) + 1);
}

// All segments but the last: the folders a program lies in.
export function folderSegments(name) {
  if (typeof name !== "string") return [];
  return name.split(SEPARATOR).slice(0, -1);
}

// One decimal, halves upward, so that a knob's sub-decimal jitter does not mark a program modified.
export function roundToTenth(value) {
  return Math.floor(value * 10 + 0.5) / 10;
}

// True when the current settings differ from the values the program was loaded with. valueOf(name)
// gives a page parameter's current value, or undefined for a name the page does not show; such keys
// are ignored. Without stored values every setting counts as changed.
export function differsFromStored(storedValues, valueOf) {
  if (storedValues === null || typeof storedValues !== "object") return true;
  for (const [name, stored] of Object.entries(storedValues)) {
    const value = valueOf(name);
    if (value === undefined) continue;
    if (roundToTenth(Number(value)) !== roundToTenth(Number(stored))) return true;
  }
  return false;
}

// The user program a dropped file becomes: its name up to the last ".", or the whole name when that
// would leave nothing (".zkp" stays ".zkp").
export function programNameOfFile(fileName) {
  const dot = fileName.lastIndexOf(".");
  return dot > 0 ? fileName.slice(0, dot) : fileName;
}

// A reply of a list-changing native function: the list, or false when the operation failed.
export function isProgramList(reply) {
  return reply !== null && typeof reply === "object" && Array.isArray(reply.categories);
}

// A folder of the program browser: sub-folders and programs by segment name, each in the order of
// first appearance. A name may be both a folder and a program, so they are kept apart.
export class ProgramFolder {
  constructor() {
    this.folders = new Map();
    this.programs = new Map();
  }
}

// The browser's tree of all programs; the user folder always exists, so it shows with no programs.
export function buildProgramsTree(categories, userFolderName) {
  const root = new ProgramFolder();
  (categories ?? []).forEach((category, type) => {
    (category?.items ?? []).forEach((name, index) => {
      const segments = String(name).split(SEPARATOR);
      let folder = root;
      for (const segment of segments.slice(0, -1)) {
        if (!folder.folders.has(segment)) folder.folders.set(segment, new ProgramFolder());
        folder = folder.folders.get(segment);
      }
      folder.programs.set(segments[segments.length - 1], { type, index });
    });
  });
  if (!root.folders.has(userFolderName)) root.folders.set(userFolderName, new ProgramFolder());
  return root;
}

export class ItemCollection {
  constructor() {
    this.categories = [];
    this.current = null;
    this.parameterValues = undefined;
  }

  setData({ categories, current } = {}) {
    this.categories = categories;
    this.current = current ?? null;
  }

  isEmpty() {
    return !this.categories;
  }

  getCategories() {
    return this.categories ?? [];
  }

  getNumCategories() {
    return this.getCategories().length;
  }

  getCategory(type) {
    return this.getCategories()[type] ?? null;
  }

  getNumItemsInCategory(type) {
    const items = this.getCategory(type)?.items;
    return Array.isArray(items) ? items.length : 0;
  }

  getNumItemsInCurrentCategory() {
    return this.current ? this.getNumItemsInCategory(this.current.type) : 0;
  }

  getCurrentCategory() {
    return this.current ? this.getCategory(this.current.type) : null;
  }

  get({ type, index } = {}) {
    const items = this.getCategory(type)?.items;
    return Array.isArray(items) && index >= 0 ? items[index] : undefined;
  }

  indexOf({ type, value } = {}) {
    const items = this.getCategory(type)?.items;
    return Array.isArray(items) ? items.indexOf(value) : -1;
  }

  setCurrent({ type, index }) {
    this.current = { type, index };
  }

  getCurrent() {
    const category = this.getCurrentCategory();
    if (!category) return {};
    const { type, index } = this.current;
    return { category: category.name, name: this.get({ type, index }), type, index };
  }

  hasPrevious() {
    return this.current !== null && (this.current.type > 0 || this.current.index > 0);
  }

  // Going back does not skip empty categories: the address then names nothing and loads nothing.
  previous() {
    if (this.current === null) return null;
    const { type, index } = this.current;
    if (index > 0) return { type, index: index - 1 };
    if (type > 0) return { type: type - 1, index: this.getNumItemsInCategory(type - 1) - 1 };
    return { type, index };
  }

  hasNext() {
    if (this.current === null) return false;
    const { type, index } = this.current;
    return index < this.getNumItemsInCategory(type) - 1 || this._nextFilledCategory(type) !== -1;
  }

  next() {
    if (this.current === null) return null;
    const { type, index } = this.current;
    if (index < this.getNumItemsInCategory(type) - 1) return { type, index: index + 1 };
    const later = this._nextFilledCategory(type);
    return later === -1 ? { type, index } : { type: later, index: 0 };
  }

  _nextFilledCategory(type) {
    for (let later = type + 1; later < this.getNumCategories(); ++later)
      if (this.getNumItemsInCategory(later) > 0) return later;
    return -1;
  }
}

export default ItemCollection;
