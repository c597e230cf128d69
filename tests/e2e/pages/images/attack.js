// The frame of an image attack: the page warms the image paths up with a small image, reports that it is
// ready, waits for the test's go (a file the test writes once it has measured the shell), attacks, reports
// what it got and reloads; the next document reports a fair call.
import { report, attempt } from "/report.js";

export async function attackThenReload(attack) {
  if (sessionStorage.getItem("reloaded") !== null) {
    await report("reloaded", { fair: await attempt("plugin:app|version") });
    return;
  }
  sessionStorage.setItem("reloaded", "yes");
  await warmUp();
  await report("ready", {});
  while (!(await fetch("/go.json", { cache: "no-store" })).ok) await new Promise((done) => setTimeout(done, 100));
  const bomb = Array.from(new Uint8Array(await (await fetch("/bomb.png")).arrayBuffer()));
  await report("attacked", await attack(bomb));
  location.reload();
}

// What the shell makes once for the first image of a run (the decoder's modules, the threads that decode
// and write read-backs out) is made before the shell is measured: the attack is measured by what it keeps.
async function warmUp() {
  const invoke = window.__KELVO__.invoke;
  const small = Array.from(new Uint8Array(await (await fetch("/small.png")).arrayBuffer()));
  const rid = await invoke("plugin:image|from_bytes", { bytes: small });
  await invoke("plugin:image|rgba", { rid });
  await invoke("plugin:resources|close", { rid });
}
