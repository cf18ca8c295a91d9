// Start-up of the client core, in this order: frame guard, original page text,
// fixed primitives, logo animation, store, identity.
import './frame-guard.js';
import { captureOriginalPage } from './local-copy.js';
import './primitives.js';
import { startLogoAnimation } from './avatar.js';
import { IDB } from './store.js';
import { initIdentity, bindIdentityCard } from './identity.js';

captureOriginalPage();
startLogoAnimation();
IDB.open();
bindIdentityCard();
initIdentity();
