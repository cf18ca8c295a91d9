// IndexedDB cannot run in Node: a small stand-in records what the store asks of it.
// The real database is exercised in Chromium (test/e2e/identity-store.e2e.mjs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createIDB, createNDB, DB_NAME, DB_VERSION } from '../../web/index/src/core/store.js';

function fakeFactory({ existingStores = [], outcome = 'success' } = {}) {
  const log = [];
  const stores = new Set(existingStores);
  const db = {
    objectStoreNames: { contains: (n) => stores.has(n) },
    createObjectStore: (name, opts) => {
      stores.add(name);
      log.push(['create', name, opts.keyPath]);
    },
    transaction: (name, mode) => {
      const tx = {};
      tx.objectStore = (s) => ({
        delete: (key) => {
          log.push(['delete', name, mode, s, key]);
          setTimeout(() => tx.oncomplete(), 0);
        },
      });
      return tx;
    },
  };
  const factory = {
    log,
    stores,
    request: null,
    open(name, version) {
      log.push(['open', name, version]);
      const req = { result: db };
      this.request = req;
      if (outcome !== 'manual') {
        setTimeout(() => {
          if (outcome === 'success') {
            req.onupgradeneeded?.();
            req.onsuccess();
          } else req[`on${outcome}`]();
        }, 0);
      }
      return req;
    },
    deleteDatabase(name) {
      log.push(['deleteDatabase', name]);
    },
  };
  return factory;
}

test('opens quellmar-v5 version 2 and creates only the missing stores', async () => {
  const f = fakeFactory({ existingStores: ['n'] });
  const idb = createIDB(() => f);
  await idb.clearIdentity();
  assert.deepEqual(f.log[0], ['open', DB_NAME, DB_VERSION]);
  assert.deepEqual(f.log.filter((e) => e[0] === 'create'), [['create', 'id', 'k']]);
  assert.deepEqual(f.log.at(-1), ['delete', 'id', 'readwrite', 'id', 'main']);
});

test('operations issued before the open completes wait and run in order', async () => {
  const f = fakeFactory({ outcome: 'manual' });
  const idb = createIDB(() => f);
  idb.open();
  const order = [];
  const first = idb.clearIdentity().then(() => order.push(1));
  const second = idb.clearIdentity().then(() => order.push(2));
  await new Promise((r) => setTimeout(r, 5));
  assert.deepEqual(order, [], 'nothing runs before the open completes');
  f.request.onupgradeneeded();
  f.request.onsuccess();
  await Promise.all([first, second]);
  assert.deepEqual(order, [1, 2]);
  assert.equal(f.log.filter((e) => e[0] === 'open').length, 1, 'opened once');
});

test('refused storage: every operation completes at once with nothing done', async () => {
  const throwing = { open() { throw new Error('SecurityError'); }, deleteDatabase() { throw new Error('x'); } };
  const cases = [
    ['no indexedDB', () => null],
    ['open throws', () => throwing],
    ['open fails', () => fakeFactory({ outcome: 'error' })],
    ['open blocked', () => fakeFactory({ outcome: 'blocked' })],
  ];
  for (const [name, makeFactory] of cases) {
    const f = makeFactory();
    const idb = createIDB(() => f);
    await idb.clearIdentity();
    await idb.clearIdentity();
    idb.deleteOldDatabase();
    assert.ok(!f?.log?.some((e) => e[0] === 'delete'), name);
  }
});

test('a platform whose indexedDB getter throws counts as refused', async () => {
  const saved = Object.getOwnPropertyDescriptor(globalThis, 'indexedDB');
  Object.defineProperty(globalThis, 'indexedDB', { configurable: true, get() { throw new Error('denied'); } });
  try {
    const idb = createIDB();
    await idb.clearIdentity();
    idb.deleteOldDatabase();
  } finally {
    if (saved) Object.defineProperty(globalThis, 'indexedDB', saved);
    else delete globalThis.indexedDB;
  }
});

test('the old database is deleted without waiting', () => {
  const f = fakeFactory({ outcome: 'manual' });
  createIDB(() => f).deleteOldDatabase();
  assert.deepEqual(f.log, [['deleteDatabase', 'quellmar']]);
});

test('NDB: an added key is found at once; separate logs stay separate', async () => {
  const ndb = createNDB();
  assert.equal(await ndb.has('s:abcd:1'), false);
  const added = ndb.add('s:abcd:1');
  assert.equal(await ndb.has('s:abcd:1'), true, 'effective before the add promise settles');
  await added;
  assert.equal(await ndb.has('r:abcd:1'), false);
  assert.equal(await createNDB().has('s:abcd:1'), false);
});
