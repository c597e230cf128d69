// Runs in the shell's own script world of every document. Page scripts cannot reach this world's
// globals, so the address it reports is the document's real one and the native handler is not theirs.
(() => {
  "use strict";
  const handler = window.webkit.messageHandlers.kelvo;
  document.addEventListener("__kelvo_invoke", (event) => {
    if (typeof event.detail !== "string") return;
    handler.postMessage(JSON.stringify({ url: location.href, message: event.detail })).then((reply) => {
      // A dropped call gets no answer at all.
      if (typeof reply === "string") document.dispatchEvent(new CustomEvent("__kelvo_reply", { detail: reply }));
    }, () => {});
  });
})();
