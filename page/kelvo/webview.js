import { currentLabels, invoke } from "./core.js";

// A web view of the shell, by label; each window holds one, with the window's label.
export class Webview {
  constructor(label, windowLabel = label) {
    this.label = label;
    this.windowLabel = windowLabel;
  }

  /** Where the web view sits in its window's client area, in physical pixels. */
  position() { return invoke("plugin:webview|webview_position", { label: this.label }); }
  size() { return invoke("plugin:webview|webview_size", { label: this.label }); }
  /** Opens the developer tools, or closes them where the engine can (WebKitGTK; WebView2 only opens). */
  toggleDevtools() { return invoke("plugin:webview|internal_toggle_devtools", { label: this.label }); }

  static current() {
    const labels = currentLabels();
    return new Webview(labels.webview, labels.window);
  }

  static async getAll() {
    return (await invoke("plugin:webview|get_all_webviews")).map((w) => new Webview(w.label, w.windowLabel));
  }
}
