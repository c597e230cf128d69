import { Resource } from "./resource.js";

export type ImageBytes = ArrayBufferView | ArrayBuffer | number[];

export class Image extends Resource {
  static new(rgba: ImageBytes, width: number, height: number): Promise<Image>;
  static fromBytes(bytes: ImageBytes): Promise<Image>;
  static fromPath(path: string): Promise<Image>;
  rgba(): Promise<Uint8Array>;
  size(): Promise<{ width: number; height: number }>;
}
