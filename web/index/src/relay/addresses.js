// Which relay the page talks to, derived once from the configured settings and the
// page's own location. No DOM: the caller passes the location parts in.

const LOCAL_RELAY = 'ws://localhost:8080';

export function deriveRelayAddresses({ clear, onion, protocol, hostname }) {
  const RELAY_ONION = typeof onion === 'string' ? onion : '';
  let RELAY_CLEAR = typeof clear === 'string' ? clear : '';
  if (!RELAY_CLEAR && (protocol === 'file:' || hostname === 'localhost' || hostname === '127.0.0.1')) {
    // A copy opened from disk or a local server finds a relay started beside it.
    RELAY_CLEAR = LOCAL_RELAY;
  }
  // An ordinary browser cannot reach onion hosts: only a copy loaded over Tor uses one.
  const USE_ONION = RELAY_ONION !== '' && String(hostname || '').endsWith('.onion');
  const RELAY_WS = USE_ONION ? RELAY_ONION : RELAY_CLEAR;
  const IS_ONION = RELAY_WS.includes('.onion');
  const RELAY_API = !IS_ONION && RELAY_WS ? RELAY_WS.replace('wss://', 'https://').replace('ws://', 'http://') : '';
  return Object.freeze({ RELAY_ONION, RELAY_CLEAR, USE_ONION, RELAY_WS, IS_ONION, RELAY_API });
}
