// Carries the page bridge's calls to the native side and its answers back. The runtime reports each
// message's true document address itself, so this script needs no world of its own.
(() => {
  "use strict";
  const webview = window.chrome && window.chrome.webview;
  if (!webview) return;  // only the top document may talk to the shell
  document.addEventListener("__kelvo_invoke", (event) => {
    if (typeof event.detail !== "string") return;
    // A call over the limit stays in the page's process: its head alone crosses, for the shell's refusal.
    webview.postMessage(
      event.detail.length > __KELVO_CALL_BYTES__
        ? JSON.stringify({ cut: event.detail.length, head: event.detail.slice(0, __KELVO_CALL_HEAD__) })
        : event.detail,
    );
  });
  webview.addEventListener("message", (event) => {
    if (typeof event.data === "string") document.dispatchEvent(new CustomEvent("__kelvo_reply", { detail: event.data }));
  });
})();
