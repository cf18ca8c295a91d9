// QR code of a text, drawn into a page element as a 160 × 160 canvas at
// error-correction level M. A failure leaves the element empty.
import qrcode from 'qrcode-generator';

export const QR_SIZE = 160;

export function drawQR(container, text) {
  if (!container) return null;
  container.replaceChildren();
  try {
    const qr = qrcode(0, 'M');
    qr.addData(text);
    qr.make();
    const modules = qr.getModuleCount();
    // Whole pixels per module keep the code sharp; what is left over is quiet zone.
    const cell = Math.max(1, Math.floor(QR_SIZE / (modules + 4)));
    const offset = Math.floor((QR_SIZE - modules * cell) / 2);
    const canvas = document.createElement('canvas');
    canvas.width = QR_SIZE;
    canvas.height = QR_SIZE;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, QR_SIZE, QR_SIZE);
    ctx.fillStyle = '#000000';
    for (let row = 0; row < modules; row++) {
      for (let col = 0; col < modules; col++) {
        if (qr.isDark(row, col)) ctx.fillRect(offset + col * cell, offset + row * cell, cell, cell);
      }
    }
    container.appendChild(canvas);
    return canvas;
  } catch {
    container.replaceChildren();
    return null;
  }
}
