// Relay link. Until the relay work lands, nothing is sent: packets travel by copy and paste.
export async function relaySend(/* chatId, seq, payload */) {
  return false;
}
