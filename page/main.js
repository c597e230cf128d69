import { app, currentLabels, isKelvo } from "./kelvo.js";
import { setUpTray } from "./tray-setup.js";
import { setUpUpdatePanel } from "./update-panel.js";
import { setUpWindowPanel } from "./window-panel.js";

const log = document.getElementById("log");
function note(text) {
  const item = document.createElement("li");
  item.textContent = new Date().toLocaleTimeString() + "  " + text;
  log.append(item);
}

document.getElementById("address").textContent = location.href;
document.getElementById("inside").textContent = isKelvo() ? "yes" : "no (open this page in the Kelvo shell)";

if (isKelvo()) {
  setUpUpdatePanel(note);
  try {
    const panel = await setUpWindowPanel(note);
    await setUpTray(note, panel);
  } catch (error) {
    note("window panel failed: " + error);
  }
  document.getElementById("window-label").textContent = currentLabels().window;
  for (const [field, read] of [
    ["app-name", app.getName],
    ["app-version", app.getVersion],
    ["identifier", app.getIdentifier],
    ["shell-version", app.getShellVersion],
  ]) {
    try {
      const value = await read();
      document.getElementById(field).textContent = value;
      note(field + " → " + JSON.stringify(value));
    } catch (error) {
      note(field + " failed: " + error);
    }
  }
}
