// The conversation record and the wiping of its keys. No DOM.
import { wipeConversationKeys } from './packets.js';

export const MAX = 3;

export function newConv(id, name) {
  const c = {
    id,
    name,
    chatId: null,
    sendChainKey: null,
    sendSeq: 0,
    recvChainKey: null,
    recvSeq: 0,
    safetyNums: [],
    msgs: [],
    connected: false,
    tagsCnt: 0,
    repCnt: 0,
    kemCnt: 0,
    kxType: '—',
    peerMLKEM: null,
    myRatchetKEM: null,
    destructTimer: 0,
  };
  // Other code asks `chainKey` whether the conversation is set up.
  Object.defineProperty(c, 'chainKey', { get: () => c.sendChainKey, enumerable: false });
  return c;
}

// Zeroes both chain keys (they stay as all-zero arrays) and every other key the
// record holds. Work still in flight for the record drops what it derives.
export function wipeConversation(c) {
  if (c) wipeConversationKeys(c);
}
