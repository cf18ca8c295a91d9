// Serves the built pages on a free loopback port, the way a plain web server would:
// "/" is the start page, "/relay-feed" the feed page.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { distDir } from './paths.mjs';

const ROUTES = new Map([
  ['/', 'index.html'],
  ['/index.html', 'index.html'],
  ['/relay-feed', 'relay-feed.html'],
  ['/relay-feed.html', 'relay-feed.html'],
]);

export async function startStaticServer({ dir = distDir, headers = {} } = {}) {
  const server = http.createServer((req, res) => {
    const pathname = new URL(req.url, 'http://127.0.0.1').pathname;
    const file = ROUTES.get(pathname);
    if (!file) {
      res.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
      return;
    }
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', ...headers });
    res.end(fs.readFileSync(path.join(dir, file)));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
