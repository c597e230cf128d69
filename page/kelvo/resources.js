import { invoke } from "./core.js";

/** A native object the shell keeps for this page, named by its resource id until it is closed. */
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
}
