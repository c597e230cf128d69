// The window's state, kept current as the window changes, and the theme switch.
import { Window } from "./kelvo.js";
import { element } from "./element.js";

/** @typedef {import("./kelvo.js").Theme} Theme */
/** @typedef {{ chooseTheme(theme: Theme | null): Promise<void>; toggleMaximize(): Promise<null> }} WindowPanel */

/**
 * @param {import("./kelvo.js").PhysicalSize} size
 * @param {import("./kelvo.js").PhysicalPosition} position
 * @param {number} scale
 * @param {boolean} maximized
 * @param {import("./kelvo.js").Monitor | null} monitor
 */
function describe(size, position, scale, maximized, monitor) {
  const where = monitor ? `${monitor.name ?? "monitor"} ${monitor.size.width} × ${monitor.size.height}` : "no monitor";
  return `${size.width} × ${size.height} at ${position.x}, ${position.y} · scale ${scale}` +
    (maximized ? " · maximised" : "") + ` · on ${where}`;
}

/**
 * @param {(text: string) => void} note
 * @returns {Promise<WindowPanel>}
 */
export async function setUpWindowPanel(note) {
  const main = Window.current();
  const state = element("window-state", HTMLElement);
  const refresh = async () => {
    try {
      const [size, position, scale, maximized, monitor] = await Promise.all([
        main.innerSize(), main.innerPosition(), main.scaleFactor(), main.isMaximized(), main.currentMonitor(),
      ]);
      state.textContent = describe(size, position, scale, maximized, monitor);
    } catch (error) {
      state.textContent = "unavailable: " + error;
    }
  };
  await refresh();
  window.addEventListener("resize", refresh);

  element("toggle-maximize", HTMLButtonElement).addEventListener("click", () => main.toggleMaximize());

  const themeChoice = element("theme", HTMLSelectElement);
  const shownTheme = element("shown-theme", HTMLElement);
  const showTheme = async () => { shownTheme.textContent = await main.theme(); };
  /** @param {Theme | null} theme null follows the system */
  const chooseTheme = async (theme) => {
    themeChoice.value = theme ?? "system";
    try {
      await main.setTheme(theme);
      note("theme → " + (theme ?? "system"));
    } catch (error) {
      note("theme failed: " + error);
    }
    await showTheme();
  };
  themeChoice.addEventListener("change", () => {
    const value = themeChoice.value;
    chooseTheme(value === "light" || value === "dark" ? value : null);
  });
  await showTheme();
  return { chooseTheme, toggleMaximize: () => main.toggleMaximize() };
}
