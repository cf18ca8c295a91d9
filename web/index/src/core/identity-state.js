// The page's identity: key pairs, hash, nickname, avatar parameters and bundle.
// Built fresh on every load and never stored. No DOM: imported by Node tests too.
import { b2h } from './bytes.js';
import { sha256 } from './primitives.js';
import { kemKeygen, mlOK } from './mlkem.js';
import { nickFromHash } from './nickname.js';
import { fractalParams } from './avatar.js';

// One record, read by the other areas (identity.myKP, identity.myBundle, ...).
// Sealed: fields change, none are added.
export const identity = Object.seal({
  myKP: null,
  myMLK: null,
  myIdentityHash: null,
  myNick: '',
  myFractalParams: null,
  myBundle: '',
});

const subtle = globalThis.crypto?.subtle;

// Compact JSON, members in the order ecdh, nick, mlkem.
export function bundleText(ecdhHex, nick, mlkemPublicKey) {
  const bundle = { ecdh: ecdhHex, nick };
  if (mlkemPublicKey) bundle.mlkem = b2h(mlkemPublicKey);
  return JSON.stringify(bundle);
}

// The bundle reduced to ecdh and nick: complete and connectable, and small enough
// for a QR code (a post-quantum bundle is about 2550 characters).
export function qrBundleText(bundle) {
  try {
    const { ecdh, nick } = JSON.parse(bundle);
    if (typeof ecdh === 'string' && typeof nick === 'string') return JSON.stringify({ ecdh, nick });
  } catch {
    // not a bundle: fall through
  }
  return String(bundle).slice(0, 200);
}

// Generates a fresh identity and replaces the state in one step.
export async function buildIdentity() {
  const myKP = await subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, ['deriveBits']);
  const raw = new Uint8Array(await subtle.exportKey('raw', myKP.publicKey));
  const myIdentityHash = await sha256(raw);
  const myNick = nickFromHash(myIdentityHash);
  const myMLK = mlOK() ? kemKeygen() : null;
  Object.assign(identity, {
    myKP,
    myMLK,
    myIdentityHash,
    myNick,
    myFractalParams: fractalParams(myIdentityHash),
    myBundle: bundleText(b2h(raw), myNick, myMLK?.publicKey),
  });
  return identity;
}

// The ML-KEM module arrived after the identity was built: add the key pair and
// grow the bundle by mlkem. Gives true when the identity is now post-quantum.
export function addLateMlkem() {
  if (identity.myMLK) return true;
  if (!identity.myKP || !mlOK()) return false;
  const myMLK = kemKeygen();
  if (!myMLK) return false;
  const { ecdh, nick } = JSON.parse(identity.myBundle);
  identity.myMLK = myMLK;
  identity.myBundle = bundleText(ecdh, nick, myMLK.publicKey);
  return true;
}
