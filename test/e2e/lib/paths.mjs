// Where tests find the built artefacts (overridable for out-of-tree builds).
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const distDir = process.env.QUELLMAR_DIST || path.join(repoRoot, 'dist');
export const buildDir = process.env.QUELLMAR_BUILD_DIR || path.join(repoRoot, 'build');
export const relayBin = process.env.QUELLMAR_RELAY_BIN || path.join(buildDir, 'relay', 'quellmar-relay');
export const vectorsDir = path.join(repoRoot, '..', 'shared', 'vectors');
