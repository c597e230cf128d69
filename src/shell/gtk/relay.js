// Runs in the shell's own script world of every document. Page scripts cannot reach this world's
// globals, so what it reports (the document's real address and security origin, and an id of its own that
// no page script can read) is the engine's record of the document, and the native handler is not theirs.
(() => {
  "use strict";
  const handler = window.webkit.messageHandlers.kelvo;
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  const documentId = Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
  const mainFrame = window === window.top;
  // The engine's own record of who frames this document: a page cannot change it. What stays for the
  // document's life leads each envelope (shell/bridge/relay_envelope.hpp).
  const ancestors = Array.from(location.ancestorOrigins);
  const lasting = `${mainFrame ? 1 : 0}\n${documentId}\n${ancestors.length}\n${ancestors.map((a) => `${a}\n`).join("")}`;
  document.addEventListener("__kelvo_invoke", (event) => {
    if (typeof event.detail !== "string") return;
    // A call over the limit stays in this process: its head alone crosses, for the shell's refusal.
    const message =
      event.detail.length > __KELVO_CALL_BYTES__
        ? JSON.stringify({ cut: event.detail.length, head: event.detail.slice(0, __KELVO_CALL_HEAD__) })
        : event.detail;
    handler.postMessage(`${lasting}${self.origin}\n${location.href}\n${message}`).then((reply) => {
      // A dropped call gets no answer at all.
      if (typeof reply === "string") document.dispatchEvent(new CustomEvent("__kelvo_reply", { detail: reply }));
    }, () => {});
  });
})();
