// The pages' common course: ready, the attack once the test says go, then a reload.
import { report, attempt } from "/report.js";

export async function attackThenReload(attack) {
  if (sessionStorage.getItem("attacked") === null) {
    await report("ready", {});
    while (!(await fetch("/go")).ok) await new Promise((done) => setTimeout(done, 100));
    sessionStorage.setItem("attacked", "yes");
    await report("attacked", await attack());
    location.reload();
  } else {
    await report("reloaded", { fair: await attempt("plugin:app|version") });
  }
}

// What a frame of another site reports with postMessage, once it has.
export function frameReport(src) {
  return new Promise((done) => {
    addEventListener("message", (event) => done(event.data), { once: true });
    const frame = document.createElement("iframe");
    frame.src = src;
    document.body.append(frame);
  });
}

export const foreign = "localhost:" + (Number(location.port) + 1);

// A call as the page bridge writes it, sent with a key of the caller's choosing.
export function sendRaw(text) {
  document.dispatchEvent(new CustomEvent("__kelvo_invoke", { detail: text }));
}
