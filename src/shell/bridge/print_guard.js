// Runs in the page's own world before any of the document's scripts, in every document, frames included:
// only documents of the shell's own origins may open the print dialog, a modal that holds the window until
// answered. The engine's print request does not say which frame asked, so the guard is here, where the
// frame's own origin is known; the document cannot restore what it replaces.
(() => {
  "use strict";
  const printing = __KELVO_PRINTING_ORIGINS__;
  if (printing.includes(self.origin)) return;
  Object.defineProperty(window, "print", { value: () => {}, writable: false, configurable: false });
})();
