export class Resource {
  constructor(rid: number);
  readonly rid: number;
  close(): Promise<void>;
  toJSON(): number;
}
