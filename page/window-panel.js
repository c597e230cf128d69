// The window's state, kept current as the window changes, and the theme switch.
import { Window } from "./kelvo.js";

const main = Window.current();

function describe(size, position, scale, maximized, monitor) {
  const where = monitor ? `${monitor.name ?? "monitor"} ${monitor.size.width} × ${monitor.size.height}` : "no monitor";
  return `${size.width} × ${size.height} at ${position.x}, ${position.y} · scale ${scale}` +
    (maximized ? " · maximised" : "") + ` · on ${where}`;
}

export async function setUpWindowPanel(note) {
  const state = document.getElementById("window-state");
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

  document.getElementById("toggle-maximize").addEventListener("click", () => main.toggleMaximize());


  const themeChoice = document.getElementById("theme");
  const shownTheme = document.getElementById("shown-theme");
  const showTheme = async () => { shownTheme.textContent = await main.theme(); };
  // theme: "light", "dark" or null for the system's.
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
  themeChoice.addEventListener("change", () => chooseTheme(themeChoice.value === "system" ? null : themeChoice.value));
  await showTheme();
  return { chooseTheme, toggleMaximize: () => main.toggleMaximize() };
}
