// Page script entry. Import order is start-up order: the core (frame guard first)
// runs before anything that uses it.
import './core/boot.js';
import './screens/boot.js';
import './session/boot.js';
import './relay/boot.js';
