// The feed page's relay address: the deployment's default relay.
/* global QUELLMAR_DEPLOYMENT */
window._QUELLMAR_RELAY = QUELLMAR_DEPLOYMENT.relay_url;
