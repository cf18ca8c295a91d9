// Relay configuration step, run in <head> before the page script: the desktop host
// knows the deployment's relay addresses; in a plain browser, or when the host
// cannot answer, the built-in defaults apply. The page script waits for
// _QUELLMAR_RELAY_READY before it derives anything from these settings.
/* global QUELLMAR_DEPLOYMENT */
function storeDefaults() {
  window._QUELLMAR_RELAY = QUELLMAR_DEPLOYMENT.relay_url;
  window._QUELLMAR_RELAY_ONION = QUELLMAR_DEPLOYMENT.relay_onion;
}

async function configureRelay() {
  const bridge = window.quellmar;
  if (!bridge || typeof bridge.invoke !== 'function') {
    storeDefaults();
    return;
  }
  try {
    let config = await bridge.invoke('get_relay_config', {});
    if (typeof config === 'string') config = JSON.parse(config);
    if (!config || typeof config.relay_url !== 'string' || typeof config.relay_onion !== 'string') {
      throw new Error('incomplete relay configuration');
    }
    window._QUELLMAR_RELAY = config.relay_url;
    window._QUELLMAR_RELAY_ONION = config.relay_onion;
  } catch {
    storeDefaults();
  }
}

Object.defineProperty(window, '_QUELLMAR_RELAY_READY', { value: configureRelay(), enumerable: false });
