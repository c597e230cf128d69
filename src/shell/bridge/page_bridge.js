// Runs in the page's own script world before any of the page's scripts, in every document.
(() => {
  "use strict";
  Object.defineProperty(window, "isKelvo", { value: true, writable: false, configurable: false, enumerable: true });

  if (!window.__KELVO__) {
    Object.defineProperty(window, "__KELVO__", { value: {}, writable: false, configurable: false, enumerable: true });
  }
  const bridge = window.__KELVO__;
  if (!bridge.plugins) bridge.plugins = {};
  bridge.metadata = {
    currentWindow: { label: __KELVO_WINDOW_LABEL__ },
    currentWebview: { label: __KELVO_WEBVIEW_LABEL__ },
  };

  const invokeKey = __KELVO_INVOKE_KEY__;
  const callbacks = new Map();
  let lastCallbackId = Math.floor(Math.random() * 0x10000);

  function transformCallback(callback, once = false) {
    lastCallbackId = (lastCallbackId + 1) >>> 0 || 1;
    callbacks.set(lastCallbackId, { callback, once });
    return lastCallbackId;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, value) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.callback(value);
  }

  function post(cmd, callback, error, payload, options) {
    // The arguments go last: of a call too large to send, the shell reads the head.
    const message = JSON.stringify({ cmd, callback, error, options, key: invokeKey, payload });
    document.dispatchEvent(new CustomEvent("__kelvo_invoke", { detail: message }));
  }

  function invoke(cmd, args = {}, options = {}) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((value) => {
        unregisterCallback(error);
        resolve(value);
      }, true);
      const error = transformCallback((text) => {
        unregisterCallback(callback);
        reject(text);
      }, true);
      post(cmd, callback, error, args, options);
    });
  }

  // Answers and channel messages come back through the relay of this document's frame.
  document.addEventListener("__kelvo_reply", (event) => {
    if (typeof event.detail !== "string") return;
    const reply = JSON.parse(event.detail);
    if (reply.channel !== undefined) {
      channelMessage(reply.channel, reply.index, reply.message, reply.dataId);
    } else {
      runCallback(reply.id, reply.bytes === undefined ? reply.value : bytesOf(reply.bytes));
    }
  });

  // A result of bytes crosses as base64 text; the page receives the array of numbers it stands for.
  function bytesOf(text) {
    if (typeof Uint8Array.fromBase64 === "function") return Array.from(Uint8Array.fromBase64(text));
    const binary = atob(text);
    const bytes = new Array(binary.length);
    for (let at = 0; at < binary.length; ++at) bytes[at] = binary.charCodeAt(at);
    return bytes;
  }

  // Channel messages arrive numbered; a large one is only announced and collected with the fetch
  // command. Either way the channel's callback sees them one at a time, in order.
  const channels = new Map();
  function channelMessage(id, index, message, dataId) {
    let channel = channels.get(id);
    if (!channel) {
      channel = { next: 0, pending: new Map(), busy: false };
      channels.set(id, channel);
    }
    channel.pending.set(index, dataId === undefined ? { message } : { dataId });
    drain(id, channel);
  }
  async function drain(id, channel) {
    if (channel.busy) return;
    channel.busy = true;
    try {
      while (channel.pending.has(channel.next)) {
        const entry = channel.pending.get(channel.next);
        channel.pending.delete(channel.next);
        channel.next += 1;
        const message =
          entry.dataId === undefined ? entry.message : await invoke("plugin:__channel__|fetch", { id: entry.dataId });
        runCallback(id, message);
      }
    } finally {
      channel.busy = false;
    }
  }

  Object.defineProperties(bridge, {
    invoke: { value: invoke },
    transformCallback: { value: transformCallback },
    unregisterCallback: { value: unregisterCallback },
    __runCallback: { value: runCallback },
  });
})();
