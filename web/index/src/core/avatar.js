// Hash-derived Mandelbrot avatars and the drifting logo. The parameter and pixel
// parts need no DOM (Node tests import them); drawing needs a canvas.

export const MB_REGIONS = Object.freeze([
  [-0.7269, 0.1889, 0.022], [-0.5252, 0.5252, 0.016], [0.285, 0.01, 0.038], [-0.7453, 0.1127, 0.007],
  [-0.1256, 0.644, 0.012], [-1.7548, 0.0001, 0.009], [-0.8, 0.156, 0.028], [-0.4244, 0.3578, 0.011],
  [0.0, 0.618, 0.045], [-0.589, -0.425, 0.014], [-1.315, 0.074, 0.007], [-0.598, 0.663, 0.006],
  [0.4295, 0.1658, 0.019], [-0.778, 0.134, 0.009], [-0.234, -0.827, 0.013], [-1.4012, 0.0, 0.011],
  [-0.1011, 0.9532, 0.008], [0.369, 0.67, 0.015], [-0.865, 0.232, 0.01], [-0.689, -0.278, 0.017],
].map((r) => Object.freeze(r)));

export const MB_PAL = Object.freeze([
  [0, 212, 180], [0, 122, 255], [180, 0, 255], [255, 107, 53], [34, 197, 94],
  [255, 200, 0], [0, 180, 255], [200, 0, 120], [120, 200, 0], [0, 255, 200],
  [255, 60, 120], [60, 120, 255], [255, 160, 0], [0, 255, 100], [180, 60, 255],
].map((c) => Object.freeze(c)));

export const LP = Object.freeze({
  cx: -0.7435,
  cy: 0.1314,
  zoom: 0.0045,
  pal: Object.freeze([0, 210, 180]),
  pal2: Object.freeze([20, 120, 255]),
  mix: 0.35,
  maxIt: 120,
  bright: 1.1,
});

const INSIDE = [15, 23, 42];

// Bytes 0 to 11 choose everything; bytes 12 and above are not used.
export function fractalParams(h) {
  const [bx, by, sc] = MB_REGIONS[h[0] % 20];
  return {
    cx: bx + ((h[1] * 256 + h[2]) / 65535 - 0.5) * sc * 2.4,
    cy: by + ((h[3] * 256 + h[4]) / 65535 - 0.5) * sc * 2.4,
    zoom: sc * (0.35 + (h[5] / 255) * 0.65),
    pal: MB_PAL[h[6] % 15],
    maxIt: 32 + ((h[7] * 256 + h[8]) % 128),
    bright: 0.7 + (h[9] / 255) * 0.6,
    pal2: MB_PAL[h[10] % 15],
    mix: h[11] / 255,
  };
}

// Colour of every escape count, so the pixel loop only iterates and looks up.
function colourTable(p) {
  const { maxIt } = p;
  const bright = p.bright ?? 1;
  const pal = p.pal;
  const pal2 = p.pal2 ?? pal;
  const mix = p.mix ?? 0;
  const base = [0, 1, 2].map((i) => pal[i] * (1 - mix) + pal2[i] * mix);
  const table = new Uint8Array((maxIt + 1) * 3);
  for (let n = 0; n < maxIt; n++) {
    const t = n / maxIt;
    table[n * 3] = Math.min(255, Math.round(base[0] * t * bright));
    table[n * 3 + 1] = Math.min(255, Math.round(base[1] * t * (1 - 0.3 * t) * bright));
    table[n * 3 + 2] = Math.min(255, Math.round(base[2] * t * (1 - 0.2 * t) * bright));
  }
  table.set(INSIDE, maxIt * 3);
  return table;
}

// RGBA pixels of a W × H view; row 0 carries the smallest imaginary part.
// Pixels are iterated in pairs: two independent orbits keep the CPU busy while
// one waits on its multiplications. Each pair runs together until either orbit
// stops, then each finishes alone, so every count is exactly the single-pixel one.
export function renderFractal(W, H, p, out = new Uint8ClampedArray(W * H * 4)) {
  const maxIt = p.maxIt;
  const colours = colourTable(p);
  const left = p.cx - p.zoom;
  const top = p.cy - (p.zoom * H) / W;
  const viewW = 2 * p.zoom;
  const viewH = (2 * p.zoom * H) / W;
  const paint = (o, n) => {
    const c = n * 3;
    out[o] = colours[c];
    out[o + 1] = colours[c + 1];
    out[o + 2] = colours[c + 2];
    out[o + 3] = 255;
  };
  let o = 0;
  for (let py = 0; py < H; py++) {
    const im = top + (py / H) * viewH;
    let px = 0;
    for (; px + 1 < W; px += 2) {
      const reA = left + (px / W) * viewW;
      const reB = left + ((px + 1) / W) * viewW;
      let ar = 0, ai = 0, ar2 = 0, ai2 = 0;
      let br = 0, bi = 0, br2 = 0, bi2 = 0;
      let n = 0;
      while (n < maxIt && ar2 + ai2 < 4 && br2 + bi2 < 4) {
        ai = 2 * ar * ai + im;
        ar = ar2 - ai2 + reA;
        ar2 = ar * ar;
        ai2 = ai * ai;
        bi = 2 * br * bi + im;
        br = br2 - bi2 + reB;
        br2 = br * br;
        bi2 = bi * bi;
        n++;
      }
      let na = n;
      while (ar2 + ai2 < 4 && na < maxIt) {
        ai = 2 * ar * ai + im;
        ar = ar2 - ai2 + reA;
        ar2 = ar * ar;
        ai2 = ai * ai;
        na++;
      }
      let nb = n;
      while (br2 + bi2 < 4 && nb < maxIt) {
        bi = 2 * br * bi + im;
        br = br2 - bi2 + reB;
        br2 = br * br;
        bi2 = bi * bi;
        nb++;
      }
      paint(o, na);
      paint(o + 4, nb);
      o += 8;
    }
    for (; px < W; px++) {
      const re = left + (px / W) * viewW;
      let zr = 0, zi = 0, zr2 = 0, zi2 = 0;
      let n = 0;
      while (zr2 + zi2 < 4 && n < maxIt) {
        zi = 2 * zr * zi + im;
        zr = zr2 - zi2 + re;
        zr2 = zr * zr;
        zi2 = zi * zi;
        n++;
      }
      paint(o, n);
      o += 4;
    }
  }
  return out;
}

export function drawFractal(canvas, p) {
  if (!canvas || !p) return;
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  const W = canvas.width;
  const H = canvas.height;
  if (!W || !H) return;
  const image = ctx.createImageData(W, H);
  renderFractal(W, H, p, image.data);
  ctx.putImageData(image, 0, 0);
}

export const LOGO_CANVAS_IDS = Object.freeze(['hero-cv', 'app-logo-cv', 'hero-main-cv', 'wl-cv']);
export const LOGO_PHASE_STEP = 0.0015;

export function logoParams(phase) {
  return {
    ...LP,
    cx: -0.7435 + Math.sin(0.5 * phase) * 0.0008,
    cy: 0.1314 + Math.cos(0.7 * phase) * 0.0006,
    zoom: 0.0045 * (1 + Math.sin(0.3 * phase) * 0.06),
  };
}

// Draws one logo frame onto every logo canvas present. Canvases of the same size
// share one rendering.
export function drawLogoFrame(phase, doc = document) {
  const p = logoParams(phase);
  const rendered = new Map();
  for (const id of LOGO_CANVAS_IDS) {
    const canvas = doc.getElementById(id);
    const ctx = canvas?.getContext('2d');
    if (!ctx || !canvas.width || !canvas.height) continue;
    const key = `${canvas.width}x${canvas.height}`;
    let image = rendered.get(key);
    if (!image) {
      image = ctx.createImageData(canvas.width, canvas.height);
      renderFractal(canvas.width, canvas.height, p, image.data);
      rendered.set(key, image);
    }
    ctx.putImageData(image, 0, 0);
  }
}

let logoStarted = false;

// Once at load, then on every animation frame for the life of the page.
export function startLogoAnimation() {
  if (logoStarted) return;
  logoStarted = true;
  let phase = 0;
  const frame = () => {
    phase += LOGO_PHASE_STEP;
    drawLogoFrame(phase);
    requestAnimationFrame(frame);
  };
  frame();
}
