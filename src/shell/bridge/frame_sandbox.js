// Runs with the relay in every document. In the window's top document, every frame is sandboxed with
// everything a frame may do except navigate the top document: a frame of another site cannot replace the
// whole app (a click on a `target=_top` link, a script setting `top.location`), and neither can whatever a
// frame of the page comes to show. Frames nested deeper inherit it. A sandbox the page sets itself keeps its
// own tokens, less those that would let it navigate the top document.
(() => {
  "use strict";
  if (window !== window.top) return;
  const allowed = [
    "allow-scripts", "allow-same-origin", "allow-forms", "allow-popups", "allow-popups-to-escape-sandbox",
    "allow-modals", "allow-downloads", "allow-pointer-lock", "allow-presentation", "allow-orientation-lock",
    "allow-storage-access-by-user-activation",
  ].filter((token) => document.createElement("iframe").sandbox.supports(token));
  const set = new WeakMap();  // frame -> the value set here, to tell it from the page's own
  const guard = (frame) => {
    const current = frame.getAttribute("sandbox");
    if (current !== null && current === set.get(frame)) return;
    const value = current === null
      ? allowed.join(" ")
      : current.split(/\s+/).filter((token) => !token.toLowerCase().startsWith("allow-top-navigation")).join(" ");
    set.set(frame, value);
    frame.setAttribute("sandbox", value);
  };
  const guardBelow = (node) => {
    if (node.nodeType !== Node.ELEMENT_NODE) return;
    if (node.localName === "iframe") guard(node);
    for (const frame of node.getElementsByTagName("iframe")) guard(frame);
  };
  new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === "attributes") {
        if (record.target.localName === "iframe") guard(record.target);
      } else {
        record.addedNodes.forEach(guardBelow);
      }
    }
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ["sandbox"] });
})();
