import { invoke } from "./core.js";

/** A native object the page holds by resource id; close() lets it go. */
export class Resource {
  #rid;

  constructor(rid) {
    this.#rid = rid;
  }

  get rid() {
    return this.#rid;
  }

  /** Releases the native object; the id is invalid afterwards. */
  async close() {
    return invoke("plugin:resources|close", { rid: this.#rid });
  }

  toJSON() {
    return this.#rid;
  }
}
