// Asks again and again while the answer says there is more to see: the next call starts an
// interval after the previous answer, so calls never overlap and a slow service is not flooded.

export interface Poller {
  // Asks now (again once the call in flight is answered), and keeps asking while keepGoing.
  poke(): void;
  // No further calls; an answer still on its way is dropped.
  stop(): void;
}

export interface PollOptions<T> {
  load: () => Promise<T>;
  onValue: (value: T) => void;
  keepGoing: (value: T) => boolean;
  intervalMs: number;
}

export function createPoller<T>({ load, onValue, keepGoing, intervalMs }: PollOptions<T>): Poller {
  let stopped = false;
  let inFlight = false;
  let again = false;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const run = async (): Promise<void> => {
    timer = null;
    if (inFlight) {
      again = true;
      return;
    }
    inFlight = true;
    const value = await load();
    inFlight = false;
    if (stopped) return;
    onValue(value);
    if (again) {
      again = false;
      void run();
    } else if (keepGoing(value)) {
      timer = setTimeout(() => void run(), intervalMs);
    }
  };

  return {
    poke() {
      if (stopped) return;
      if (timer !== null) clearTimeout(timer);
      void run();
    },
    stop() {
      stopped = true;
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}
