// Type declarations of the page bridge (kelvo/core.js).

export function isKelvo(): boolean;
export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>, options?: Record<string, unknown>): Promise<T>;
export function transformCallback(callback: (value: unknown) => void, once?: boolean): number;

export class Channel<T = unknown> {
  constructor(onmessage?: (message: T) => void);
  onmessage: (message: T) => void;
  readonly id: number;
  close(): void;
  toJSON(): string;
}

export function currentLabels(): { window: string; webview: string };

declare global {
  interface Window {
    readonly isKelvo?: true;
    readonly __KELVO__?: {
      plugins: Record<string, unknown>;
      metadata: { currentWindow: { label: string }; currentWebview: { label: string } };
      invoke<T = unknown>(cmd: string, args?: Record<string, unknown>, options?: Record<string, unknown>): Promise<T>;
      transformCallback(callback: (value: unknown) => void, once?: boolean): number;
      unregisterCallback(id: number): void;
    };
  }
}
