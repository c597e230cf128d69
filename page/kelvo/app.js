import { Channel, invoke } from "./core.js";

// An application event listener; resolves to a function that removes it.
async function registerListener(event, onmessage) {
  const channel = new Channel(onmessage);
  const id = await invoke("plugin:app|register_listener", { event, handler: channel });
  return async () => {
    channel.close();
    await invoke("plugin:app|remove_listener", { event, id });
  };
}

export const app = {
  getName: () => invoke("plugin:app|name"),
  getVersion: () => invoke("plugin:app|version"),
  getIdentifier: () => invoke("plugin:app|identifier"),
  getShellVersion: () => invoke("plugin:app|vorle_version"),
  getBundleType: () => invoke("plugin:app|bundle_type"),
  supportsMultipleWindows: () => invoke("plugin:app|supports_multiple_windows"),

  /**
   * Calls `handler({ code })` when an exit through the shell's loop is about to end the application. The shell
   * waits (at most 3 seconds) until the handler, and the promise it returns, have finished; the listener is
   * removed then. Resolves to a function that removes it earlier.
   */
  onExitRequested: async (handler) => {
    let remove = null;
    let handled = false;
    remove = await registerListener("exitRequested", async (message) => {
      try {
        await handler(message.payload);
      } finally {
        handled = true;
        if (remove) await remove();
      }
    });
    if (handled) await remove();  // the event came before the listener's id did
    return remove;
  },

  /** Calls `handler({ theme })`, theme "light" or "dark", when the system's setting changes. */
  onThemeChanged: (handler) => registerListener("themeChanged", (message) => handler(message.payload)),
};
