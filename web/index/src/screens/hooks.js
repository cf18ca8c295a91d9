// Calls from the shell into areas that register themselves later in start-up
// (relay link, privacy guards, ledger, file transfer). An unregistered hook does
// nothing, so the shell works on its own in copy-and-paste mode.
export const shellHooks = {
  openRelay: null, // the layer opened: switch the relay on unless it is already wanted
  relayUp: () => false, // whether the relay link is up (chat status line)
  extensionHint: null, // once per browser session, shortly after the first opening
  toggleLedger: null,
  cycleSessionTimer: null,
  downloadFile: null, // a received file row was clicked: (meta)
};

export function registerShellHooks(hooks) {
  for (const [name, fn] of Object.entries(hooks)) {
    if (!(name in shellHooks)) throw new Error(`unknown shell hook: ${name}`);
    shellHooks[name] = fn;
  }
}
