// The event bus shared by pages and the shell's native code.
import { Channel, invoke } from "./core.js";

/** Emit targets: `EventTarget.any()`, `.anyLabel(label)`, `.window(label)`, `.webview(label)`; a plain label string is anyLabel. */
export const EventTarget = Object.freeze({
  any: () => ({ kind: "Any" }),
  anyLabel: (label) => ({ kind: "AnyLabel", label }),
  window: (label) => ({ kind: "Window", label }),
  webview: (label) => ({ kind: "Webview", label }),
});

/**
 * Calls `handler({ event, id, payload })` for each `event`; resolves to a function that stops listening.
 * `options.target` chooses what the listener answers to besides `emit`: by default this page's own window and
 * web view labels; `EventTarget.any()` hears every `emitTo` as well.
 */
export async function listen(event, handler, options = {}) {
  const channel = new Channel(handler);
  const id = await invoke("plugin:event|listen", { event, target: options.target ?? null, handler: channel });
  return async () => {
    channel.close();
    await invoke("plugin:event|unlisten", { event, eventId: id });
  };
}

/** Like listen, for the first event only. */
export async function once(event, handler, options = {}) {
  let stop = null;
  let fired = false;
  stop = await listen(
    event,
    (message) => {
      if (fired) return;
      fired = true;
      if (stop) stop();
      handler(message);
    },
    options,
  );
  if (fired) await stop();  // the event came before the listener's id did
  return stop;
}

/** Sends `payload` to every listener of `event`. */
export function emit(event, payload) {
  return invoke("plugin:event|emit", { event, payload: payload ?? null });
}

/** Sends `payload` to the listeners of `event` that answer to `target` (a label or an EventTarget value). */
export function emitTo(target, event, payload) {
  return invoke("plugin:event|emit_to", { target, event, payload: payload ?? null });
}
