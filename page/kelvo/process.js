import { invoke } from "./core.js";

export const process = {
  /** Ends the shell with `code` (a 32-bit signed integer). */
  exit: (code) => invoke("plugin:process|exit", { code }),
  /** Ends the shell and starts it again with the same arguments. */
  restart: () => invoke("plugin:process|restart"),
};
