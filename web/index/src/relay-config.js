// Relay configuration step: the desktop host knows the deployment's relay addresses;
// in a plain browser the built-in defaults apply.
/* global QUELLMAR_DEPLOYMENT */
window._QUELLMAR_RELAY = QUELLMAR_DEPLOYMENT.relay_url;
window._QUELLMAR_RELAY_ONION = QUELLMAR_DEPLOYMENT.relay_onion;
