// The page bridge itself (window.__KELVO__): calls, callbacks and channels. Every call returns a Promise that
// rejects with the shell's error text.

function bridge() {
  const shell = window.__KELVO__;
  if (!shell || typeof shell.invoke !== "function") throw new Error("not running inside the Kelvo shell");
  return shell;
}

/** True when the page runs inside the Kelvo shell. */
export function isKelvo() {
  return window.isKelvo === true;
}

/** Calls a native command, e.g. invoke("plugin:app|version"). */
export function invoke(cmd, args = {}, options = {}) {
  return bridge().invoke(cmd, args, options);
}

/** Registers a page callback the shell can call; returns its id. */
export function transformCallback(callback, once = false) {
  return bridge().transformCallback(callback, once);
}

/** A stream of messages from a native command, delivered one at a time and in order. */
export class Channel {
  #id;
  onmessage;

  constructor(onmessage = () => {}) {
    this.onmessage = onmessage;
    this.#id = transformCallback((message) => this.onmessage(message));
  }

  get id() {
    return this.#id;
  }

  /** Stops delivering messages to this channel. */
  close() {
    bridge().unregisterCallback(this.#id);
  }

  toJSON() {
    return "__CHANNEL__:" + this.#id;
  }
}

/** The labels of the window and web view this page runs in. */
export function currentLabels() {
  const metadata = bridge().metadata;
  return { window: metadata.currentWindow.label, webview: metadata.currentWebview.label };
}
