// The page's client of the plug-in: owns the parameter objects, the shell (UI) and the program
// collection, makes the start-up call "getPluginState", routes the native events to the page and shows
// the page-wide states (frozen, outdated) on the body. The product's page object derives from it.
// Runs on the page's single script thread; native replies and events arrive as queued tasks.
import { callNativeFunction, addJuceEventListener, delay, setDebugMode, Debug } from "./utils.js";
import { UI } from "./UI.js";
import { revealWhenReady } from "./Reveal.js";
import { watchTyping } from "./Keyboard.js";
import { NativeEvent, NativeFunction } from "./PageProtocol.js";
import {
  ItemCollection,
  buildProgramsTree,
  differsFromStored,
  isProgramList,
  lastSegment,
  programNameOfFile,
} from "./ItemCollection.js";

export { Debug, UI };

export const HEADER_MODIFIED_DELAY_MS = 50;

// True when a version reply names another version built later than this one. Timestamps are compared
// as integers: as text "999999999" would sort after "1790336762".
export function isNewerRelease(data, productVersion, productBuildTimestamp) {
  if (data === null || typeof data !== "object") return false;
  return (
    String(data.version) !== productVersion &&
    Number.parseInt(data.timestamp, 10) > Number.parseInt(productBuildTimestamp, 10)
  );
}

export class Plugin {
  constructor() {
    this.params = {};
    this.UI = new UI(this);
    this.programs = new ItemCollection();
    this.userProgramCategoryName = "User";
    this._setHeaderModified = delay((mode) => this.UI.setHeaderModified(mode), HEADER_MODIFIED_DELAY_MS);
    this.isInitialised = false;
    this._preventStateChange = false;
    this.lastData = undefined;

    document.body.classList.add(getJuceData("osName").toLowerCase());
    watchTyping();
    const showLayout = () => {
      const layout = document.createElement("zk-layout");
      document.body.appendChild(layout);
      this.UI.setLayout(layout);
    };
    if (document.readyState === "complete") showLayout();
    else window.addEventListener("load", showLayout, { once: true });
  }

  // ---- start-up and events

  init() {
    if (this.isInitialised) return;
    this.isInitialised = true;

    const names = Object.values(this.params).map((param) => param.name);
    callNativeFunction(NativeFunction.getPluginState, ...names)
      .then((reply) => this._applyPluginState(reply))
      .catch((error) => console.error("The plug-in state could not be applied:", error));

    const listen = (name, body) =>
      addJuceEventListener(name, (payload) => {
        try {
          body(payload);
        } catch (error) {
          console.error(`Handling "${name}" failed:`, error);
        }
      });
    listen(NativeEvent.state, (payload) => {
      this.setStatesLocked(true);
      try {
        this._storeStates(payload?.state, payload?.uiState);
      } finally {
        this.setStatesLocked(false);
      }
    });
    listen(NativeEvent.track, (payload) => this.onTrackChange(payload));
    listen(NativeEvent.param, (payload) => {
      const param = this.findParameterByIndex(payload?.index);
      if (!param) return;
      param.value = payload.value;
      this.checkCurrentProgramState();
      this.UI.showParameter(param);
      this.onParameterChange(param);
    });
    listen(NativeEvent.program, (payload) => {
      this.setCurrentProgram(payload);
      this.UI.updateHeader();
    });
    listen(NativeEvent.draw, (payload) => {
      this.lastData = payload;
      this.UI.redraw();
    });
    listen(NativeEvent.bypass, (payload) => this.setFrozen(payload?.isBypassed));
    listen(NativeEvent.versioncheck, (payload) => {
      if (payload && payload.status === "success") this.onVersionCheck(payload.data);
    });

    callNativeFunction(NativeFunction.checkForUpdate);
  }

  _applyPluginState(reply) {
    setDebugMode(reply?.debug);
    this.setStatesLocked(true);
    try {
      this.onLoad();
      this.UI.registerCallbacks();
      this.setFrozen(reply.isBypassed);
      document.body.classList.toggle("dev", Boolean(reply.devMode));
      this.onTrackChange(reply.track);
      this._storeStates(reply.state, reply.uiState);
    } finally {
      this.setStatesLocked(false);
    }
    this.sendState();
    for (const entry of reply.params ?? []) {
      const param = this.findParameterByName(entry?.name);
      if (param) {
        param.init(entry);
        this.onParameterSetup(param);
      } else {
        console.error("Parameter not found: " + entry?.name, entry);
      }
    }
    this.setPrograms(reply.programs);
    this.UI.updateLayout();
    this.UI._resize();
    document.getElementById("zk_container")?.classList.remove("hidden");
    revealWhenReady();
  }

  setStatesLocked(mode) {
    this._preventStateChange = Boolean(mode);
  }

  _storeStates(state, uiState) {
    this.onStateChange(state);
    this.onUIStateChange(uiState);
  }

  getState() {}
  getUIState() {}

  sendState() {
    if (!this._preventStateChange) callNativeFunction(NativeFunction.setState, this.getState());
  }

  sendUIState() {
    if (!this._preventStateChange) callNativeFunction(NativeFunction.setUIState, this.getUIState());
  }

  setFrozen(mode) {
    document.body.classList.toggle("frozen", Boolean(mode));
  }

  openProductPage() {
    callNativeFunction(NativeFunction.openProductURL);
  }

  onVersionCheck(data) {
    if (!isNewerRelease(data, getJuceData("productVersion"), getJuceData("productBuildTimestamp"))) return;
    this.UI.setUpdateData(data);
    document.body.classList.add("outdated");
  }

  // ---- parameters

  addParameter(id, param) {
    this.params[id] = param;
    param.id = id;
    param.plugin = this;
  }

  getParameter(id) {
    if (!Object.hasOwn(this.params, id)) throw new Error("No parameter '" + id + "' found in Plugin");
    return this.params[id];
  }

  findParameterByName(name) {
    return Object.values(this.params).find((param) => param.name === name);
  }

  findParameterByIndex(index) {
    return Object.values(this.params).find((param) => param.index === index);
  }

  // ---- hooks for the product

  onLoad() {}
  onStateChange(data) {}
  onUIStateChange(data) {}
  onTrackChange(data) {}
  onParameterSetup(param) {}
  onParameterChange(param) {}
  onDraw() {}
  onResize(evt) {}
  usesPrograms() {
    return false;
  }

  // ---- programs

  setPrograms(list) {
    if (isProgramList(list)) {
      this.programs.setData(list);
      this.setCurrentProgram(list.current, list.current?.values);
      this.checkCurrentProgramState();
    }
    this.UI.updateHeader();
  }

  // The index is looked up again by name: the sender's index may belong to an older list.
  setCurrentProgram(program, values) {
    const type = program?.type;
    const index = this.programs.indexOf({ type, value: program?.name });
    this.programs.setCurrent({ type, index });
    this.programs.parameterValues = values;
    if (index !== -1) this.UI.layout?.header?.setCurrentProgramPath(program.name);
    this.setCurrentProgramModified(false);
  }

  // The header's mark is delayed, so that a load, whose values arrive one by one, does not flicker.
  setCurrentProgramModified(mode) {
    if (mode) {
      this._setHeaderModified(true);
    } else {
      this._setHeaderModified.cancel();
      this.UI.setHeaderModified(false);
    }
  }

  checkCurrentProgramState() {
    const valueOf = (name) => this.findParameterByName(name)?.value;
    this.setCurrentProgramModified(differsFromStored(this.programs.parameterValues, valueOf));
  }

  hasPrograms() {
    return !this.programs.isEmpty();
  }
  getProgramCategories() {
    return this.programs.getCategories();
  }
  getNumProgramCategories() {
    return this.programs.getNumCategories();
  }
  getNumProgramsInCategory(type) {
    return this.programs.getNumItemsInCategory(type);
  }
  getNumProgramsInCurrentCategory() {
    return this.programs.getNumItemsInCurrentCategory();
  }
  getCurrentProgramCategory() {
    return this.programs.getCurrentCategory();
  }
  getProgramCategory(type) {
    return this.programs.getCategory(type);
  }
  getProgram(address) {
    return this.programs.get(address);
  }
  getCurrentProgram() {
    return this.programs.getCurrent();
  }
  getProgramsTree() {
    return buildProgramsTree(this.programs.getCategories(), this.userProgramCategoryName);
  }

  hasPreviousProgram() {
    return this.programs.hasPrevious();
  }
  hasNextProgram() {
    return this.programs.hasNext();
  }
  loadPreviousProgram() {
    const address = this.programs.previous();
    return address ? this.loadProgram(address) : Promise.resolve(false);
  }
  loadNextProgram() {
    const address = this.programs.next();
    return address ? this.loadProgram(address) : Promise.resolve(false);
  }

  // Resolves true when the program was loaded and applied.
  async loadProgram({ type, index, force = false } = {}) {
    const current = this.programs.current;
    if (!force && current && current.type === type && current.index === index) return false;
    const name = this.programs.get({ type, index });
    if (name === undefined) return false;
    const values = await callNativeFunction(NativeFunction.loadPluginProgram, type, index, name);
    if (values === null || typeof values !== "object") return false;
    for (const [key, value] of Object.entries(values)) this.findParameterByName(key)?.update(value);
    this.UI.updateLayout();
    this.setCurrentProgram({ type, name }, values);
    this.setCurrentProgramModified(false);
    this.UI.updateHeader();
    return true;
  }

  reloadCurrentProgram() {
    const current = this.programs.current;
    return current ? this.loadProgram({ ...current, force: true }) : Promise.resolve(false);
  }

  loadUserProgram(name) {
    const index = this.programs.indexOf({ type: 1, value: this.userProgramCategoryName + "/" + name });
    return index === -1 ? Promise.resolve(false) : this.loadProgram({ type: 1, index, force: true });
  }

  // Stores the current settings as the user program `name` and loads it, so that its stored values
  // are the saved ones.
  async exportCurrentProgram(name) {
    try {
      const list = await callNativeFunction(NativeFunction.exportPluginProgram, name);
      if (!isProgramList(list)) return false;
      this.setPrograms(list);
      await this.loadUserProgram(name);
      return true;
    } catch (error) {
      console.error("Saving the program failed:", error);
      return false;
    }
  }

  saveCurrentProgram() {
    return this.exportCurrentProgram(lastSegment(this.getCurrentProgram().name));
  }

  // A factory program is copied from the current settings (it is only offered while current).
  async duplicateProgram(program, name) {
    if (program?.type === 0) return this.exportCurrentProgram(name);
    if (program?.type !== 1) return false;
    const list = await callNativeFunction(NativeFunction.duplicatePluginProgram, program.name, name);
    if (!isProgramList(list)) return false;
    this.setPrograms(list);
    await this.loadUserProgram(name);
    return true;
  }

  async importPrograms(programs) {
    if (!Array.isArray(programs) || programs.length === 0) return false;
    const list = await callNativeFunction(NativeFunction.importPluginPrograms, programs);
    if (!isProgramList(list)) return false;
    this.setPrograms(list);
    await this.loadUserProgram(programNameOfFile(programs[0].name));
    return true;
  }

  revealProgram(address) {
    return callNativeFunction(NativeFunction.revealPluginProgram, this.programs.get(address));
  }

  async deleteProgram(address) {
    const list = await callNativeFunction(NativeFunction.deletePluginProgram, this.programs.get(address));
    if (!isProgramList(list)) return false;
    this.setPrograms(list);
    return true;
  }
}

export default Plugin;
