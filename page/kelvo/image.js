import { invoke } from "./core.js";
import { Resource } from "./resource.js";

// Bytes travel as a JSON array; anything else goes as it is, for the shell to refuse with its own text.
function byteArray(bytes) {
  if (bytes instanceof ArrayBuffer) return Array.from(new Uint8Array(bytes));
  if (ArrayBuffer.isView(bytes)) return Array.from(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength));
  return bytes;
}

/** An image in the shell: straight RGBA pixels, 8 bits per channel. */
export class Image extends Resource {
  /** From RGBA pixels; their count must be width × height × 4. */
  static async new(rgba, width, height) {
    return new Image(await invoke("plugin:image|new", { rgba: byteArray(rgba), width, height }));
  }

  /** From encoded bytes (PNG, ICO, …). */
  static async fromBytes(bytes) {
    return new Image(await invoke("plugin:image|from_bytes", { bytes: byteArray(bytes) }));
  }

  /** From an image file. */
  static async fromPath(path) {
    return new Image(await invoke("plugin:image|from_path", { path }));
  }

  async rgba() {
    return new Uint8Array(await invoke("plugin:image|rgba", { rid: this.rid }));
  }

  /** { width, height } in pixels. */
  async size() {
    return invoke("plugin:image|size", { rid: this.rid });
  }
}
