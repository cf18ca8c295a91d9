// Link state of the page: one set per page, shared by the link, the dispatcher
// and the presence panel. No DOM.
import { deriveRelayAddresses } from './addresses.js';

export const relayState = {
  relayWS: null, // the current socket, or null
  relayOn: false, // from the socket's open event until its close or error
  relayWant: false, // the user wants the relay
  joinedRooms: new Set(), // rooms joined on the current socket
  presenceMap: new Map(), // nickname → presence entry
  relayCountdownTimer: null,
  reconnectTimer: null, // at most one pending reconnect
  // Written by the stealth switch; read by the presence announcement.
  stealthMode: false,
};

let addresses = null;
let configuring = null;

// The derived addresses, or null while the configuration step is still running.
export function relayAddresses() {
  return addresses;
}

// Derives the addresses once, after the configuration step in <head> has finished.
export function whenRelayConfigured() {
  configuring ??= (async () => {
    try {
      await globalThis._QUELLMAR_RELAY_READY;
    } catch {
      // The step stores its defaults itself on failure.
    }
    addresses = deriveRelayAddresses({
      clear: globalThis._QUELLMAR_RELAY,
      onion: globalThis._QUELLMAR_RELAY_ONION,
      protocol: globalThis.location?.protocol,
      hostname: globalThis.location?.hostname,
    });
    return addresses;
  })();
  return configuring;
}

export function socketOpen() {
  return relayState.relayWS !== null && relayState.relayWS.readyState === 1;
}
