export class Resource {
  constructor(rid: number);
  readonly rid: number;
  close(): Promise<null>;
  toJSON(): number;
}
