// Packets that reach a joined room before its conversation exists (the peer was
// faster than the user's accept). No DOM.
import { isPlainObject, packetFromRelay } from './wire.js';

export const EARLY_PACKETS_PER_ROOM = 20;
// Only joined rooms deliver here, so a handful of rooms is normal; the cap keeps a
// misbehaving relay from growing the buffer without bound.
export const EARLY_ROOMS_MAX = 64;

export class EarlyPacketBuffer {
  #rooms = new Map();

  add(hash, msg) {
    if (!hash) return;
    let list = this.#rooms.get(hash);
    if (!list) {
      if (this.#rooms.size >= EARLY_ROOMS_MAX) return;
      list = [];
      this.#rooms.set(hash, list);
    }
    if (list.length < EARLY_PACKETS_PER_ROOM) list.push(msg);
  }

  // Removes the rooms that belong to chatId and returns their conversation packets
  // in arrival order, rebuilt for the decrypt queue.
  take(chatId) {
    const key = typeof chatId === 'string' ? chatId.slice(0, 16) : '';
    if (!key) return [];
    const packets = [];
    for (const [hash, list] of [...this.#rooms]) {
      const room = hash.replace('…', '');
      if (!(key.startsWith(room.slice(0, 8)) || room.startsWith(key.slice(0, 8)))) continue;
      this.#rooms.delete(hash);
      for (const msg of list) {
        if (isPlainObject(msg.payload) && !msg.payload.pType) packets.push(packetFromRelay(msg));
      }
    }
    return packets;
  }

  get size() {
    return this.#rooms.size;
  }
}
