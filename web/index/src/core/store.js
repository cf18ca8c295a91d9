// Throwaway-mode stores. IDB: the database is opened at start only so that identity
// records of earlier releases can be deleted; nothing is ever written. NDB: the
// in-memory nonce log for replay protection. No DOM: imported by Node tests too.

export const DB_NAME = 'quellmar-v5';
export const DB_VERSION = 2;
export const OLD_DB_NAME = 'quellmar';
const IDENTITY_KEY = 'main';

// Reading indexedDB itself can throw where storage is refused.
function platformFactory() {
  try {
    return globalThis.indexedDB ?? null;
  } catch {
    return null;
  }
}

export function createIDB(getFactory = platformFactory) {
  let started = false;
  let settled = false;
  let db = null;
  const waiting = [];

  // Releases the queue once, in issue order; null means "go on without a database".
  function release(value) {
    if (settled) return;
    settled = true;
    db = value;
    for (const resume of waiting.splice(0)) resume(db);
  }

  function open() {
    if (started) return;
    started = true;
    const factory = getFactory();
    if (!factory) return release(null);
    let req;
    try {
      req = factory.open(DB_NAME, DB_VERSION);
    } catch {
      return release(null);
    }
    req.onupgradeneeded = () => {
      const upgrading = req.result;
      if (!upgrading.objectStoreNames.contains('n')) upgrading.createObjectStore('n', { keyPath: 'id' });
      if (!upgrading.objectStoreNames.contains('id')) upgrading.createObjectStore('id', { keyPath: 'k' });
    };
    req.onsuccess = () => release(req.result);
    req.onerror = () => release(null);
    // Another window holding an older version would keep us waiting: go on without.
    req.onblocked = () => release(null);
  }

  function whenOpen() {
    open();
    return settled ? Promise.resolve(db) : new Promise((resolve) => waiting.push(resolve));
  }

  async function clearIdentity() {
    const open = await whenOpen();
    if (!open) return;
    await new Promise((resolve) => {
      try {
        const tx = open.transaction('id', 'readwrite');
        tx.oncomplete = tx.onerror = tx.onabort = () => resolve();
        tx.objectStore('id').delete(IDENTITY_KEY);
      } catch {
        resolve();
      }
    });
  }

  // Issued without waiting; a failure is of no interest.
  function deleteOldDatabase() {
    try {
      getFactory()?.deleteDatabase(OLD_DB_NAME);
    } catch {
      // ignored
    }
  }

  return Object.freeze({ open, clearIdentity, deleteOldDatabase });
}

export const IDB = createIDB();

export function createNDB() {
  const seen = new Set();
  return Object.freeze({
    has: async (key) => seen.has(key),
    add: async (key) => {
      seen.add(key);
    },
  });
}

export const NDB = createNDB();
