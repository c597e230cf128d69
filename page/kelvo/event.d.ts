export type EventTargetValue =
  | { kind: "Any" }
  | { kind: "AnyLabel"; label: string }
  | { kind: "Window"; label: string }
  | { kind: "Webview"; label: string };

export const EventTarget: {
  any(): EventTargetValue;
  anyLabel(label: string): EventTargetValue;
  window(label: string): EventTargetValue;
  webview(label: string): EventTargetValue;
};

export interface Event<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => Promise<void>;

export function listen<T = unknown>(event: string, handler: (event: Event<T>) => void,
                                    options?: { target?: EventTargetValue | string }): Promise<UnlistenFn>;
export function once<T = unknown>(event: string, handler: (event: Event<T>) => void,
                                  options?: { target?: EventTargetValue | string }): Promise<UnlistenFn>;
export function emit(event: string, payload?: unknown): Promise<null>;
export function emitTo(target: EventTargetValue | string, event: string, payload?: unknown): Promise<null>;
