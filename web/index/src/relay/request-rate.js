// At most 3 connection requests per addressee in a fixed 60-second window that
// opens with the first of them. Entries are never removed. No DOM.
export const REQUESTS_PER_WINDOW = 3;
export const REQUEST_WINDOW_MS = 60000;

export class RequestRateLimiter {
  #rates = new Map();

  // Counts the request; false when it is over the limit.
  allow(ecdh, now) {
    const key = ecdh.slice(0, 16);
    const rate = this.#rates.get(key) || { cnt: 0, win: now };
    if (now - rate.win > REQUEST_WINDOW_MS) {
      rate.cnt = 0;
      rate.win = now;
    }
    rate.cnt += 1;
    if (rate.cnt > REQUESTS_PER_WINDOW) return false;
    this.#rates.set(key, rate);
    return true;
  }
}
