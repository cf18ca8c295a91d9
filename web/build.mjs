#!/usr/bin/env node
// Builds the two self-contained pages (all script and style inline) into dist/.
//   node web/build.mjs [--config FILE] [--out DIR]
// Template directives:
//   <!--#include file="partials/x.html"-->           inlined (relative to the including file)
//   <script data-bundle="src/main.js"></script>       bundled with esbuild (IIFE) and inlined
//   <style nonce="..." data-tailwind></style>         utility classes found in the page's sources
//   <style nonce="..." data-css="styles/app.css"></style>  a plain style sheet, inlined
//   {{key}}                                          deployment value, HTML-escaped
// Script code reads deployment values through the QUELLMAR_DEPLOYMENT constant.
import { build } from 'esbuild';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { STYLE_NONCE_PLACEHOLDER } from './page-constants.mjs';

const webDir = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(webDir, '..');

const PAGES = [
  { name: 'index', template: path.join(webDir, 'index', 'index.html') },
  { name: 'relay-feed', template: path.join(webDir, 'relay-feed', 'relay-feed.html') },
];

function parseArgs(argv) {
  const options = { config: path.join(repoRoot, 'config', 'deployment.json'), out: path.join(repoRoot, 'dist') };
  for (let i = 0; i < argv.length; i++) {
    const flag = argv[i];
    if ((flag === '--config' || flag === '--out') && i + 1 < argv.length) {
      options[flag.slice(2)] = path.resolve(argv[++i]);
    } else {
      throw new Error(`unknown argument: ${flag}`);
    }
  }
  return options;
}

const escapeHtml = (text) =>
  String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

function expandIncludes(html, baseDir, depth = 0) {
  if (depth > 10) throw new Error('include nesting too deep');
  return html.replace(/<!--#include file="([^"]+)"\s*-->/g, (_, rel) => {
    const file = path.resolve(baseDir, rel);
    return expandIncludes(fs.readFileSync(file, 'utf8'), path.dirname(file), depth + 1);
  });
}

async function bundleScript(entry, deployment) {
  const result = await build({
    entryPoints: [entry],
    bundle: true,
    format: 'iife',
    target: 'es2022',
    minify: true,
    legalComments: 'none',
    write: false,
    define: { QUELLMAR_DEPLOYMENT: JSON.stringify(deployment) },
    logLevel: 'silent',
  });
  // The text sits between <script> tags: a literal "</script" would end it early.
  return result.outputFiles[0].text.replace(/<\/(script)/gi, '<\\/$1').trimEnd();
}

function compileTailwind(pageDir, pageName) {
  const input = path.join(webDir, `.tailwind-${pageName}-${process.pid}.css`);
  const output = `${input}.out`;
  const sourceDir = path.relative(webDir, pageDir).split(path.sep).join('/');
  fs.writeFileSync(input, `@import "tailwindcss" source(none);\n@source "./${sourceDir}";\n`);
  try {
    const cli = path.join(repoRoot, 'node_modules', '@tailwindcss', 'cli', 'dist', 'index.mjs');
    execFileSync(process.execPath, [cli, '-i', input, '-o', output, '--minify'], { cwd: webDir, stdio: 'pipe' });
    return fs.readFileSync(output, 'utf8').trim();
  } finally {
    fs.rmSync(input, { force: true });
    fs.rmSync(output, { force: true });
  }
}

async function buildPage(page, deployment) {
  const pageDir = path.dirname(page.template);
  let html = expandIncludes(fs.readFileSync(page.template, 'utf8'), pageDir);

  const bundles = [];
  html = html.replace(/<script data-bundle="([^"]+)"><\/script>/g, (_, rel) => {
    bundles.push(path.resolve(pageDir, rel));
    return `\u0000bundle${bundles.length - 1}\u0000`;
  });
  const bundled = await Promise.all(bundles.map((entry) => bundleScript(entry, deployment)));
  html = html.replace(/\u0000bundle(\d+)\u0000/g, (_, i) => `<script>${bundled[Number(i)]}</script>`);

  html = html.replace(/<style nonce="([^"]*)" data-tailwind><\/style>/g, (_, nonce) => {
    return `<style nonce="${nonce}">${compileTailwind(pageDir, page.name)}</style>`;
  });
  html = html.replace(/<style nonce="([^"]*)" data-css="([^"]+)"><\/style>/g, (_, nonce, rel) => {
    return `<style nonce="${nonce}">${fs.readFileSync(path.resolve(pageDir, rel), 'utf8').trim()}</style>`;
  });
  html = html.replace(/\{\{([a-z_]+)\}\}/g, (match, key) => {
    if (!(key in deployment)) throw new Error(`${page.name}: unknown deployment value ${match}`);
    return escapeHtml(deployment[key]);
  });

  for (const style of html.matchAll(/<style\b[^>]*>/g)) {
    if (!style[0].includes(`nonce="${STYLE_NONCE_PLACEHOLDER}"`)) {
      throw new Error(`${page.name}: every style element needs the nonce placeholder: ${style[0]}`);
    }
  }
  const markup = html.replace(/<(script|style)\b[^>]*>[\s\S]*?<\/\1>/g, '');
  if (/<[^>]+\son[a-z]+\s*=/i.test(markup)) {
    throw new Error(`${page.name}: inline event-handler attributes are not allowed`);
  }
  if (/<[^>]+\sstyle\s*=/i.test(markup)) {
    throw new Error(`${page.name}: style attributes in markup are not allowed`);
  }
  return html;
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const deployment = JSON.parse(fs.readFileSync(options.config, 'utf8'));
  fs.mkdirSync(options.out, { recursive: true });
  for (const page of PAGES) {
    const html = await buildPage(page, deployment);
    fs.writeFileSync(path.join(options.out, `${page.name}.html`), html);
  }
}

main().catch((error) => {
  process.stderr.write(`page build failed: ${error.message}\n`);
  process.exit(1);
});
