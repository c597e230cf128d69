export const process: {
  exit(code: number): Promise<null>;
  restart(): Promise<null>;
};
