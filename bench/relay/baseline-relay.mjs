// Baseline for the relay benchmark: the same room forwarding on Node's `ws`
// package, kept minimal. Prints "listening on 127.0.0.1:PORT" like the relay.
import { WebSocketServer } from 'ws';

const port = Number(process.argv[2] || 0);
const rooms = new Map();
const wss = new WebSocketServer({ host: '127.0.0.1', port, perMessageDeflate: false, maxPayload: 32 << 20 });

wss.on('listening', () => console.log(`listening on 127.0.0.1:${wss.address().port}`));
wss.on('connection', (ws) => {
  const joined = new Set();
  ws.on('message', (data, isBinary) => {
    if (isBinary) return;
    let msg;
    try { msg = JSON.parse(data.toString()); } catch { return; }
    if (msg.type === 'join') {
      const room = msg.chatHash || msg.room;
      if (typeof room !== 'string') return;
      if (!rooms.has(room)) rooms.set(room, new Set());
      rooms.get(room).add(ws);
      joined.add(room);
      ws.send(JSON.stringify({ type: 'joined', peers: rooms.get(room).size, online: wss.clients.size }));
    } else if (msg.type === 'packet') {
      const members = rooms.get(msg.chatHash);
      if (!members) return;
      const out = JSON.stringify({ type: 'packet', chatHash: msg.chatHash, seq: msg.seq, payload: msg.payload });
      for (const m of members) if (m !== ws && m.readyState === 1) m.send(out);
    }
  });
  ws.on('close', () => {
    for (const room of joined) {
      const members = rooms.get(room);
      members.delete(ws);
      if (members.size === 0) rooms.delete(room);
    }
  });
  ws.on('error', () => {});
});
