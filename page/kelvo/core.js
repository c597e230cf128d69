// The page bridge itself (window.__KELVO__): calls, callbacks and channels. Every call returns a Promise that
// rejects with the shell's error text.

// Failures are texts, as the shell's own are, so a page handles every failure of the client one way.
function bridge() {
  const shell = globalThis.__KELVO__;
  if (!shell || typeof shell.invoke !== "function") throw "not running inside the Kelvo shell";
  return shell;
}

function failureText(error) {
  return typeof error === "string" ? error : String(error?.message ?? error);
}

/** True when the page runs inside the Kelvo shell. */
export function isKelvo() {
  return globalThis.isKelvo === true;
}

/** Calls a native command, e.g. invoke("plugin:app|version"); rejects with a text, also outside the shell. */
export function invoke(cmd, args = {}, options = {}) {
  try {
    return bridge().invoke(cmd, args, options).catch((error) => Promise.reject(failureText(error)));
  } catch (error) {
    return Promise.reject(failureText(error));
  }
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
