// Start-up of the client core, in this order: frame guard, fixed primitives,
// logo animation, store, identity.
import './frame-guard.js';
import './primitives.js';
