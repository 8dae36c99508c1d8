// Base of the product's layout element "zk-layout": renders the page's fixed frame (header, main
// container, dialog, resize grip), starts the client after its first render and installs the file drop
// when the product uses programs. Renders into itself. Page script thread.
import { html } from "/lib/js/lit.min.js";
import { ZKLayoutElement } from "/lib/js/ZK/components/ZKElement.js";
import "/lib/js/ZK/components/ZKHeader.js";
import "/lib/js/ZK/components/ZKDialog.js";
import { installProgramDrop } from "/lib/js/ZK/ProgramDrop.js";

export class ZKLayout extends ZKLayoutElement {
  constructor() {
    super();
    this.header = null;
    this.dialog = null;
    this._renders = 0;
  }

  getPlugin() {
    return this.plugin;
  }

  setPlugin(plugin) {
    this.plugin = plugin;
    if (plugin?.usesPrograms?.()) installProgramDrop(this, plugin);
  }

  // The frame around the product's controls; from the second render on, a click in the container
  // closes the program browser.
  render(content) {
    const closeBrowser = this._renders++ > 0 ? () => this.header?.hideProgramList() : null;
    return html`<zk-header class="row"></zk-header>
      <div id="zk_container" class="column hidden" @click=${closeBrowser}>${content}</div>
      <zk-dialog></zk-dialog>
      <div class="zk_resizer nw-se zk_pointer_capture"></div>`;
  }

  updated() {
    this.plugin?.init();
    if (!this.header) {
      this.header = document.querySelector("zk-header");
      this.header?.setParent?.(this);
    }
    if (!this.dialog) {
      this.dialog = document.querySelector("zk-dialog");
      this.dialog?.setParent?.(this);
    }
  }
}
