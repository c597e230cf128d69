// A tray icon with a small menu: the panel's theme and window actions, reachable while the window is covered.
import { Menu, PredefinedMenuItem, TrayIcon } from "./kelvo.js";

/**
 * @param {(text: string) => void} note
 * @param {import("./window-panel.js").WindowPanel} panel
 */
export async function setUpTray(note, panel) {
  const menu = await Menu.new({
    items: [
      { id: "theme-light", text: "Light theme", action: () => panel.chooseTheme("light") },
      { id: "theme-dark", text: "Dark theme", action: () => panel.chooseTheme("dark") },
      { id: "theme-system", text: "Follow the system", action: () => panel.chooseTheme(null) },
      await PredefinedMenuItem.new({ item: "Separator" }),
      { id: "maximize", text: "Maximise or restore", action: panel.toggleMaximize },
    ],
  });
  const tray = await TrayIcon.new({
    tooltip: "Kelvo control panel",
    menu,
    action: (event) => {
      if (event.type === "DoubleClick") panel.toggleMaximize();
    },
  });
  note("tray icon " + tray.id + " with its menu");
  return tray;
}
