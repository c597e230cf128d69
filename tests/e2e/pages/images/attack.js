// The frame of an image attack: the page reports that it is ready, waits for the test's go (a file the
// test writes once it has measured the shell), attacks, reports what it got and reloads; the next document
// reports a fair call.
import { report, attempt } from "/report.js";

export async function attackThenReload(attack) {
  if (sessionStorage.getItem("reloaded") !== null) {
    await report("reloaded", { fair: await attempt("plugin:app|version") });
    return;
  }
  sessionStorage.setItem("reloaded", "yes");
  await report("ready", {});
  while (!(await fetch("/go.json", { cache: "no-store" })).ok) await new Promise((done) => setTimeout(done, 100));
  const bomb = Array.from(new Uint8Array(await (await fetch("/bomb.png")).arrayBuffer()));
  await report("attacked", await attack(bomb));
  location.reload();
}
