import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  fractalParams, renderFractal, logoParams, drawFractal, drawLogoFrame, MB_REGIONS, MB_PAL, LP, LOGO_CANVAS_IDS,
} from '../../web/index/src/core/avatar.js';
import { rnd } from '../../web/index/src/core/bytes.js';

const hashWith = (bytes, base = new Uint8Array(32)) => {
  const h = Uint8Array.from(base);
  for (const [i, v] of Object.entries(bytes)) h[Number(i)] = v;
  return h;
};
const close = (a, b) => Math.abs(a - b) < 1e-12;

test('tables hold their fixed entries', () => {
  assert.equal(MB_REGIONS.length, 20);
  assert.equal(MB_PAL.length, 15);
  assert.deepEqual(MB_REGIONS[0], [-0.7269, 0.1889, 0.022]);
  assert.deepEqual(MB_REGIONS[5], [-1.7548, 0.0001, 0.009]);
  assert.deepEqual(MB_REGIONS[19], [-0.689, -0.278, 0.017]);
  assert.deepEqual(MB_PAL[0], [0, 212, 180]);
  assert.deepEqual(MB_PAL[14], [180, 60, 255]);
  assert.deepEqual({ ...LP, pal: [...LP.pal], pal2: [...LP.pal2] }, {
    cx: -0.7435, cy: 0.1314, zoom: 0.0045, pal: [0, 210, 180], pal2: [20, 120, 255], mix: 0.35, maxIt: 120, bright: 1.1,
  });
});

test('fractalParams worked cases', () => {
  const cases = [
    ['byte 0 = 20 uses region 0; centre offsets 0 at 0x7fff.8', { 0: 20 }, (p) => {
      assert.ok(close(p.cx, -0.7269 - 0.5 * 0.022 * 2.4));
      assert.ok(close(p.cy, 0.1889 - 0.5 * 0.022 * 2.4));
    }],
    ['16-bit 65535 reaches the edge exactly', { 0: 3, 1: 255, 2: 255, 3: 255, 4: 255 }, (p) => {
      assert.ok(close(p.cx, -0.7453 + 0.5 * 0.007 * 2.4));
      assert.ok(close(p.cy, 0.1127 + 0.5 * 0.007 * 2.4));
    }],
    ['byte 6 = 15 uses colour 0; byte 10 picks pal2', { 6: 15, 10: 16 }, (p) => {
      assert.deepEqual(p.pal, MB_PAL[0]);
      assert.deepEqual(p.pal2, MB_PAL[1]);
    }],
    ['bytes 7, 8 = 0, 127 give maxIt 159', { 7: 0, 8: 127 }, (p) => assert.equal(p.maxIt, 159)],
    ['bytes 7, 8 = 0, 128 give maxIt 32', { 7: 0, 8: 128 }, (p) => assert.equal(p.maxIt, 32)],
    ['zoom, bright and mix ranges', { 0: 8, 5: 255, 9: 255, 11: 255 }, (p) => {
      assert.ok(close(p.zoom, 0.045));
      assert.ok(close(p.bright, 1.3));
      assert.equal(p.mix, 1);
    }],
    ['lowest zoom, bright and mix', { 0: 8, 5: 0, 9: 0, 11: 0 }, (p) => {
      assert.ok(close(p.zoom, 0.045 * 0.35));
      assert.ok(close(p.bright, 0.7));
      assert.equal(p.mix, 0);
    }],
  ];
  for (const [name, bytes, check] of cases) {
    try {
      check(fractalParams(hashWith(bytes)));
    } catch (error) {
      error.message = `${name}: ${error.message}`;
      throw error;
    }
  }
});

test('only bytes 0 to 11 matter; a hint plus zeros keeps region, offset, zoom and colour', () => {
  const h = rnd(32);
  const tail = Uint8Array.from(h);
  tail.set(rnd(20), 12);
  assert.deepEqual(fractalParams(tail), fractalParams(h));
  assert.deepEqual(renderFractal(40, 40, fractalParams(tail)), renderFractal(40, 40, fractalParams(h)));

  const hint = new Uint8Array(32);
  hint.set(h.subarray(0, 8));
  const full = fractalParams(h);
  const fromHint = fractalParams(hint);
  assert.equal(fromHint.maxIt, 32);
  assert.ok(close(fromHint.bright, 0.7));
  assert.equal(fromHint.mix, 0);
  for (const k of ['cx', 'cy', 'zoom', 'pal']) assert.deepEqual(fromHint[k], full[k], k);
});

// The rule written out plainly, one pixel at a time, as the reference.
function referencePixels(W, H, p) {
  const bright = p.bright ?? 1;
  const pal2 = p.pal2 ?? p.pal;
  const mix = p.mix ?? 0;
  const out = new Uint8ClampedArray(W * H * 4);
  const left = p.cx - p.zoom;
  const top = p.cy - (p.zoom * H) / W;
  for (let py = 0; py < H; py++) {
    for (let px = 0; px < W; px++) {
      const re = left + (px / W) * (2 * p.zoom);
      const im = top + (py / H) * ((2 * p.zoom * H) / W);
      let zr = 0;
      let zi = 0;
      let n = 0;
      while (zr * zr + zi * zi < 4 && n < p.maxIt) {
        const t = zr * zr - zi * zi + re;
        zi = 2 * zr * zi + im;
        zr = t;
        n++;
      }
      const o = (py * W + px) * 4;
      if (n === p.maxIt) {
        out.set([15, 23, 42, 255], o);
        continue;
      }
      const t = n / p.maxIt;
      const base = [0, 1, 2].map((i) => p.pal[i] * (1 - mix) + pal2[i] * mix);
      const r = Math.min(255, Math.round(base[0] * t * bright));
      const g = Math.min(255, Math.round(base[1] * t * (1 - 0.3 * t) * bright));
      const b = Math.min(255, Math.round(base[2] * t * (1 - 0.2 * t) * bright));
      out.set([r, g, b, 255], o);
    }
  }
  return out;
}

test('pixels follow the escape-time rule exactly', () => {
  const cases = [
    ['logo', 80, 80, LP],
    ['logo small', 28, 28, logoParams(1.234)],
    ['odd width', 41, 17, fractalParams(rnd(32))],
    ['one column', 1, 5, fractalParams(rnd(32))],
    ['defaults filled in', 24, 24, { cx: -0.75, cy: 0.1, zoom: 0.05, pal: [255, 200, 0], maxIt: 60 }],
    ['bright overflow is capped', 16, 16, { cx: 0.3, cy: 0, zoom: 0.3, pal: [255, 255, 255], maxIt: 40, bright: 3 }],
  ];
  for (let i = 0; i < 20; i++) cases.push([`random ${i}`, 40, 40, fractalParams(rnd(32))]);
  for (const [name, W, H, p] of cases) {
    assert.deepEqual(renderFractal(W, H, p), referencePixels(W, H, p), name);
  }
});

test('a point that never escapes is (15, 23, 42) whatever the colours', () => {
  const p = { cx: 0, cy: 0, zoom: 0.01, pal: [255, 0, 0], pal2: [0, 255, 0], mix: 0.5, maxIt: 50, bright: 1.3 };
  const px = renderFractal(4, 4, p);
  for (let o = 0; o < px.length; o += 4) assert.deepEqual([...px.subarray(o, o + 4)], [15, 23, 42, 255]);
  // Row 0 carries the smallest imaginary part: an asymmetric view is not flipped.
  const view = { cx: -0.5, cy: 0.9, zoom: 0.4, pal: [255, 255, 255], maxIt: 30 };
  assert.deepEqual(renderFractal(10, 10, view), referencePixels(10, 10, view));
});

test('logo drift follows the phase', () => {
  assert.deepEqual({ ...logoParams(0), pal: LP.pal, pal2: LP.pal2 }, { ...LP, cy: 0.1314 + 0.0006 });
  const p = logoParams(2);
  assert.ok(close(p.cx, -0.7435 + Math.sin(1) * 0.0008));
  assert.ok(close(p.cy, 0.1314 + Math.cos(1.4) * 0.0006));
  assert.ok(close(p.zoom, 0.0045 * (1 + Math.sin(0.6) * 0.06)));
});

// A stand-in canvas that records what is put on it.
function fakeCanvas(width, height) {
  const canvas = { width, height, puts: [] };
  canvas.getContext = () => ({
    createImageData: (w, h) => ({ width: w, height: h, data: new Uint8ClampedArray(w * h * 4) }),
    putImageData: (img, x, y) => canvas.puts.push({ img, x, y }),
  });
  return canvas;
}

test('drawFractal fills the whole canvas and ignores missing arguments', () => {
  const canvas = fakeCanvas(12, 8);
  const p = fractalParams(rnd(32));
  drawFractal(canvas, p);
  assert.equal(canvas.puts.length, 1);
  assert.deepEqual(canvas.puts[0].img.data, renderFractal(12, 8, p));
  assert.equal(canvas.puts[0].x, 0);
  drawFractal(null, p);
  drawFractal(canvas, null);
  drawFractal(fakeCanvas(0, 0), p);
  assert.equal(canvas.puts.length, 1);
});

test('a logo frame draws every present logo canvas', () => {
  const canvases = { 'hero-cv': fakeCanvas(28, 28), 'wl-cv': fakeCanvas(80, 80), 'app-logo-cv': fakeCanvas(28, 28) };
  drawLogoFrame(0.5, { getElementById: (id) => canvases[id] ?? null });
  for (const [id, c] of Object.entries(canvases)) {
    assert.equal(c.puts.length, 1, id);
    assert.deepEqual(c.puts[0].img.data, renderFractal(c.width, c.height, logoParams(0.5)), id);
  }
  assert.deepEqual([...LOGO_CANVAS_IDS].sort(), ['app-logo-cv', 'hero-cv', 'hero-main-cv', 'wl-cv']);
});
