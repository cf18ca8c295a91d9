// Public test vectors live outside the project (../shared/vectors). Outside this
// workplace they may be missing: then vector tests skip, except under CI=true.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const wycheproofDir = path.join(repoRoot, '..', 'shared', 'vectors', 'wycheproof');

// Returns the parsed file, or null when the folder is absent and skipping is allowed.
export function loadWycheproof(name) {
  const file = path.join(wycheproofDir, name);
  if (!fs.existsSync(file)) {
    if (process.env.CI === 'true') throw new Error(`test vectors missing under CI: ${file}`);
    return null;
  }
  const data = JSON.parse(fs.readFileSync(file, 'utf8'));
  const count = (data.testGroups || []).reduce((n, g) => n + (g.tests || []).length, 0);
  if (count === 0) throw new Error(`no test cases in ${file}`);
  return data;
}
