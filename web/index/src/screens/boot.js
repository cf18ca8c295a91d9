// Start-up of the screens: attaches every handler of the application layer from
// script (the markup carries none), starts the self-destruct sweep and opens the
// layer at once for an address ending in "#app".
import { $ } from '../core/dom.js';
import { setConversationHooks } from '../core/identity.js';
import { doConnect, doEncrypt, doDecrypt } from '../session/conversations.js';
import {
  openApp,
  closeApp,
  renderList,
  showWelcome,
  showConnect,
  cancelConnect,
  endConv,
  testVerbinding,
  showSN,
  copySN,
  hideSN,
  togglePaste,
  hidePaste,
  toggleAppMenu,
  closeAppMenu,
  openSidebar,
  closeSidebar,
  autoResize,
} from './shell.js';
import { cycleDestruct, sweepDestruct } from './message-view.js';
import { shellHooks } from './hooks.js';
import { SWEEP_MS } from './destruct.js';

function on(id, type, handler) {
  $(id)?.addEventListener(type, handler);
}

const isCtrlEnter = (event) => event.key === 'Enter' && (event.ctrlKey || event.metaKey);

function wireButtons() {
  const clicks = {
    'open-app-btn': openApp,
    'app-logo-btn': closeApp,
    'site-btn': closeApp,
    'nav-home': showWelcome,
    'ledger-btn': () => shellHooks.toggleLedger?.(),
    'top-menu-btn': openSidebar,
    'welcome-menu-btn': openSidebar,
    'chat-menu-btn': openSidebar,
    'mob-ov': closeSidebar,
    'new-btn': showConnect,
    'wl-new-btn': showConnect,
    'conn-btn': () => doConnect(),
    'conn-cancel-btn': cancelConnect,
    'sn-btn': showSN,
    'destruct-btn': cycleDestruct,
    'session-timer-btn': () => shellHooks.cycleSessionTimer?.(),
    'test-btn': testVerbinding,
    'end-btn': endConv,
    'file-btn': () => $('file-inp')?.click(),
    'paste-btn': togglePaste,
    'send-btn': () => doEncrypt(),
    'paste-read-btn': () => doDecrypt(),
    'paste-cancel-btn': hidePaste,
    'sn-copy-btn': copySN,
    'sn-close-btn': hideSN,
    'sn-ok-btn': hideSN,
    'app-menu-btn': toggleAppMenu,
    'app-menu-ledger': () => {
      shellHooks.toggleLedger?.();
      closeAppMenu();
    },
    'app-menu-site': () => {
      closeApp();
      closeAppMenu();
    },
  };
  for (const [id, handler] of Object.entries(clicks)) on(id, 'click', handler);
}

function wireKeys() {
  on('msg-inp', 'keydown', (event) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.isComposing) {
      event.preventDefault();
      doEncrypt();
    }
  });
  on('msg-inp', 'input', (event) => autoResize(event.target));
  on('paste-ta', 'keydown', (event) => {
    if (isCtrlEnter(event)) {
      event.preventDefault();
      doDecrypt();
    }
  });
  on('peer-key', 'keydown', (event) => {
    if (isCtrlEnter(event)) {
      event.preventDefault();
      doConnect();
    }
  });
  // Any click outside the menu's own toggle closes an open app menu.
  document.addEventListener('click', (event) => {
    const toggle = $('app-menu-btn');
    if (toggle && toggle.contains(event.target)) return;
    if ($('app-menu')?.style.display === 'flex') closeAppMenu();
  });
}

wireButtons();
wireKeys();
// After a new identity the emptied list is redrawn and the welcome screen shown.
setConversationHooks({
  redraw: () => {
    renderList();
    showWelcome();
  },
});
setInterval(() => sweepDestruct(), SWEEP_MS);
if (location.hash === '#app') openApp();
