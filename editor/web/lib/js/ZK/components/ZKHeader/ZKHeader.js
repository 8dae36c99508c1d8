// The header bar: program browser and command strip (previous, next, program name and column browser,
// save, reload when modified, update notice, About). It acts only through the page client's program
// operations and the shell's dialogs. Page thread only.
import { html, nothing } from "/lib/js/lit.min.js";
import { ZKLayoutElement } from "/lib/js/ZK/components/ZKElement.js";
import { folderSegments, lastSegment } from "/lib/js/ZK/ItemCollection.js";

const FACTORY_FOLDER = "Factory";

// A dialog closed without an answer is a cancellation; nothing follows.
const ignoreCancel = () => {};

export class ZKHeader extends ZKLayoutElement {
  static properties = { programPath: { attribute: false }, updateData: { attribute: false } };

  constructor() {
    super();
    this.programPath = [FACTORY_FOLDER];
    this.updateData = null;
  }

  setUpdateData(data) {
    this.updateData = data;
    this.requestUpdate();
  }

  setCurrentProgramPath(name) {
    this.programPath = folderSegments(name);
  }

  _programsElement() {
    return document.getElementsByTagName("programs")[0];
  }

  hideProgramList() {
    this._programsElement()?.classList.remove("active");
  }

  showProgramList() {
    this._programsElement()?.classList.add("active");
  }

  toggleProgramList(evt) {
    evt?.stopPropagation();
    this._programsElement()?.classList.toggle("active");
  }

  // ---- handlers

  loadPreviousPluginProgram() {
    this.getPlugin().loadPreviousProgram();
  }

  loadNextPluginProgram() {
    this.getPlugin().loadNextProgram();
  }

  // A named user program is overwritten; anything else (a factory program, a program just deleted)
  // asks for a name.
  saveCurrentPluginProgram(evt) {
    evt?.stopPropagation();
    const plugin = this.getPlugin();
    const current = plugin.getCurrentProgram();
    if (current.type > 0 && current.name) plugin.saveCurrentProgram();
    else this.exportCurrentPluginProgram();
  }

  exportCurrentPluginProgram(evt) {
    evt?.stopPropagation();
    const plugin = this.getPlugin();
    plugin.UI.openInputDialog({
      innerHTML: html`Save user preset as:`,
      button: "Save",
      value: lastSegment(plugin.getCurrentProgram().name),
    })
      .then((name) => plugin.exportCurrentProgram(name))
      .catch(ignoreCancel);
  }

  reloadCurrentPluginProgram() {
    this.getPlugin().reloadCurrentProgram();
  }

  // Loading with force: a click on the current program reloads it. The browser stays open.
  onProgramSelection(evt, address) {
    evt.stopPropagation();
    this.getPlugin().loadProgram({ ...address, force: true });
  }

  onProgramFolderSelection(evt, depth, name) {
    evt.stopPropagation();
    if (this.programPath[depth] === name) return;
    this.programPath = [...this.programPath.slice(0, depth), name];
  }

  _toolAddress(evt) {
    const box = evt.currentTarget.closest(".tools");
    return { type: Number(box.dataset.type), index: Number(box.dataset.index) };
  }

  revealPluginProgram(evt) {
    evt.stopPropagation();
    this.getPlugin().revealProgram(this._toolAddress(evt));
  }

  duplicatePluginProgram(evt) {
    evt.stopPropagation();
    const plugin = this.getPlugin();
    const address = this._toolAddress(evt);
    const name = lastSegment(plugin.getProgram(address));
    plugin.UI.openInputDialog({ innerHTML: html`Save a copy of <b>${name}</b> as:`, button: "Save", value: name })
      .then((newName) => plugin.duplicateProgram({ ...address, name }, newName))
      .catch(ignoreCancel);
  }

  deletePluginProgram(evt) {
    evt.stopPropagation();
    const plugin = this.getPlugin();
    const address = this._toolAddress(evt);
    const name = lastSegment(plugin.getProgram(address));
    plugin.UI.openConfirmationDialog({ innerHTML: html`Do you want to delete <b>${name}</b>?`, button: "Delete" })
      .then(() => plugin.deleteProgram(address))
      .catch(ignoreCancel);
  }

  openProductPage() {
    this.getPlugin().openProductPage();
  }

  // ---- browser

  _programItem(name, address, current) {
    const isUser = address.type > 0;
    const isActive = current.type === address.type && current.index === address.index;
    const classes = ["program", isActive ? "active" : "", isUser ? "user" : ""].filter(Boolean).join(" ");
    return html`<li class=${classes} @click=${(evt) => this.onProgramSelection(evt, address)}>
      <span class="ellipsis">${name}</span>
      <div class="tools row" data-type=${address.type} data-index=${address.index}>
        ${isUser
          ? html`<button class="reveal" title="Reveal file" @click=${(evt) => this.revealPluginProgram(evt)}></button>`
          : nothing}
        <button class="duplicate" title="Duplicate" @click=${(evt) => this.duplicatePluginProgram(evt)}></button>
        ${isUser
          ? html`<button class="delete" title="Delete" @click=${(evt) => this.deletePluginProgram(evt)}></button>`
          : nothing}
      </div>
    </li>`;
  }

  _column(folder, depth, currentSegments, current) {
    const folders = [...folder.folders.keys()];
    const programs = [...folder.programs.entries()];
    return html`<level class="column">
      ${folders.length
        ? html`<ul class="folders">
            ${folders.map((name) => {
              const classes = [
                "folder",
                this.programPath[depth] === name ? "selected" : "",
                currentSegments[depth] === name ? "active" : "",
              ].filter(Boolean).join(" ");
              return html`<li class=${classes} @click=${(evt) => this.onProgramFolderSelection(evt, depth, name)}>
                <span class="ellipsis">${name}</span>
              </li>`;
            })}
          </ul>`
        : nothing}
      ${programs.length
        ? html`<ul class="programs">${programs.map(([name, address]) => this._programItem(name, address, current))}</ul>`
        : nothing}
    </level>`;
  }

  // Column d shows the folder reached through programPath[0..d-1]; a path entry that names no folder
  // ends the columns there.
  _browser(plugin) {
    const current = plugin.getCurrentProgram();
    const currentSegments = String(current.name ?? "").split("/");
    const columns = [];
    let folder = plugin.getProgramsTree();
    for (let depth = 0; folder; ++depth) {
      columns.push(this._column(folder, depth, currentSegments, current));
      folder = folder.folders.get(this.programPath[depth]);
    }
    return columns;
  }

  render() {
    const plugin = this.getPlugin();
    if (!plugin) return nothing;
    const current = plugin.getCurrentProgram();
    const isFactory = !(current.type > 0);
    return html`
      <button class="square icon previous ${plugin.hasPreviousProgram() ? "" : "disabled"}"
        @click=${() => this.loadPreviousPluginProgram()}></button>
      <button class="square icon next ${plugin.hasNextProgram() ? "" : "disabled"}"
        @click=${() => this.loadNextPluginProgram()}></button>
      <programs @click=${(evt) => this.toggleProgramList(evt)} @dblclick=${() => this.hideProgramList()}>
        <current class="ellipsis">${lastSegment(current.name)}</current>
        <list @click=${(evt) => evt.stopPropagation()}>${this._browser(plugin)}</list>
      </programs>
      <button class="square icon save" @click=${(evt) => this.saveCurrentPluginProgram(evt)}>
        <ul class="column" @click=${(evt) => evt.stopPropagation()}>
          <li class=${isFactory ? "disabled" : ""} @click=${(evt) => this.saveCurrentPluginProgram(evt)}>SAVE</li>
          <li @click=${(evt) => this.exportCurrentPluginProgram(evt)}>SAVE AS ...</li>
        </ul>
      </button>
      <button class="square icon reload is_modified" title="Reload"
        @click=${() => this.reloadCurrentPluginProgram()}></button>
      <spacer @click=${() => this.hideProgramList()}></spacer>
      ${this.updateData
        ? html`<button id="zk_notification_update" @click=${() => this.openProductPage()}>DOWNLOAD v${this.updateData.version}</button>`
        : nothing}
      <button class="square icon logo zk_open_about"></button>
    `;
  }
}

customElements.define("zk-header", ZKHeader);
export default ZKHeader;
