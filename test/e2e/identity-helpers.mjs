// Shared steps of the identity tests in Chromium.
import { fractalParams, renderFractal } from '../../web/index/src/core/avatar.js';

// Waits until the card holds a bundle; gives what the card shows.
export async function readCard(page, { withMlkem = false } = {}) {
  await page.waitForFunction(
    (pq) => {
      const full = document.getElementById('my-key-prev')?.dataset.full || '';
      return full.length > 0 && (!pq || full.includes('"mlkem"'));
    },
    withMlkem,
    { timeout: 10000 },
  );
  return page.evaluate(() => {
    const box = document.getElementById('my-key-prev');
    const badge = document.getElementById('pq-badge');
    return {
      nick: document.getElementById('my-nick').textContent,
      text: box.textContent,
      full: box.dataset.full,
      badgeShown: getComputedStyle(badge).display !== 'none',
      badgeText: badge.textContent,
    };
  });
}

export async function canvasPixels(page, selector) {
  return page.evaluate((sel) => {
    const c = document.querySelector(sel);
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    return { width: c.width, height: c.height, data: Array.from(data) };
  }, selector);
}

export async function expectedAvatar(ecdhHex) {
  const raw = new Uint8Array(Buffer.from(ecdhHex, 'hex'));
  const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', raw));
  return Array.from(renderFractal(56, 56, fractalParams(hash)));
}

// Serves the built page with its ML-KEM script removed, or run only after delayMs.
export async function routeMlkem(page, url, html, { delayMs = null } = {}) {
  const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)];
  const vendor = scripts.find((m) => m[1].includes('ml_kem1024'));
  if (!vendor) throw new Error('ML-KEM script not found in the built page');
  const replacement = delayMs === null ? '<script></script>' : `<script>setTimeout(function(){${vendor[1]}\n}, ${delayMs});</script>`;
  const patched = html.replace(vendor[0], () => replacement);
  await page.route(url, (route) => route.fulfill({ contentType: 'text/html; charset=utf-8', body: patched }));
}
