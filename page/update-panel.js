// The "Check for updates" panel: a check, then a download with a progress bar, then the installer (the
// shell exits when it starts).
import { updater } from "./kelvo.js";
import { element } from "./element.js";

/** @param {(text: string) => void} note */
export function setUpUpdatePanel(note) {
  const button = element("check-updates", HTMLButtonElement);
  const status = element("update-status", HTMLElement);
  const bar = element("update-progress", HTMLProgressElement);

  button.addEventListener("click", async () => {
    button.disabled = true;
    status.textContent = "Checking…";
    bar.hidden = true;
    try {
      const update = await updater.check();
      if (update === null) {
        status.textContent = "Kelvo is up to date.";
        return;
      }
      status.textContent = "Version " + update.version + " is available" + (update.body ? ": " + update.body : ".");
      note("update " + update.version + " found");
      if (!confirm("Install Kelvo " + update.version + " now? Kelvo will close while it installs.")) {
        await update.close();
        return;
      }
      let received = 0;
      /** @type {number | null} */
      let total = null;
      bar.hidden = false;
      bar.removeAttribute("value");  // indeterminate until the size is known
      await update.downloadAndInstall((progress) => {
        if (progress.event === "Started") {
          total = progress.data.contentLength;
          if (total) bar.max = total;
        } else if (progress.event === "Progress") {
          received += progress.data.chunkLength;
          if (total) bar.value = received;
          status.textContent = "Downloading… " + (total ? Math.floor((100 * received) / total) + " %" : received + " bytes");
        } else if (progress.event === "Finished") {
          status.textContent = "Verifying and starting the installer…";
        }
      });
    } catch (error) {
      status.textContent = "Update failed: " + error;
      note("update failed: " + error);
    } finally {
      button.disabled = false;
    }
  });
}
