import { app, currentLabels, isKelvo } from "./kelvo.js";
import { setUpTray } from "./tray-setup.js";
import { setUpUpdatePanel } from "./update-panel.js";
import { setUpWindowPanel } from "./window-panel.js";
import { element } from "./element.js";

const log = element("log", HTMLElement);
/** @param {string} text */
function note(text) {
  const item = document.createElement("li");
  item.textContent = new Date().toLocaleTimeString() + "  " + text;
  log.append(item);
}

element("address", HTMLElement).textContent = location.href;
element("inside", HTMLElement).textContent = isKelvo() ? "yes" : "no (open this page in the Kelvo shell)";

if (isKelvo()) {
  setUpUpdatePanel(note);
  try {
    const panel = await setUpWindowPanel(note);
    await setUpTray(note, panel);
  } catch (error) {
    note("window panel failed: " + error);
  }
  element("window-label", HTMLElement).textContent = currentLabels().window;
  /** @type {[string, () => Promise<string>][]} */
  const fields = [
    ["app-name", app.getName],
    ["app-version", app.getVersion],
    ["identifier", app.getIdentifier],
    ["shell-version", app.getShellVersion],
  ];
  for (const [field, read] of fields) {
    try {
      const value = await read();
      element(field, HTMLElement).textContent = value;
      note(field + " → " + JSON.stringify(value));
    } catch (error) {
      note(field + " failed: " + error);
    }
  }
}
