// Relay load generator: many WebSocket clients over loopback, two per room,
// sending 1 KiB padded packets. Speaks just enough WebSocket (masked client
// frames with a zero mask, pings answered) to stay out of the way of the
// relay it measures. Single-threaded; prints one JSON line of results.
//
//   loadgen PORT closed SOCKETS SECONDS WINDOW   each packet received triggers the next
//   loadgen PORT open   SOCKETS SECONDS RATE     fixed total send rate per second
//   loadgen PORT idle   SOCKETS SECONDS          connect, join, stay quiet

#include <utility>

#include <boost/asio.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Microseconds on the steady clock. The value also goes out as each packet's seq, so the receiving
// connection in the same process can compute latency from it.
std::int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Appends a masked client frame header (zero mask: the payload goes out as it is).
void append_header(std::string& f, std::size_t size, unsigned char opcode) {
  // FIN bit plus opcode, so every message is sent as a single complete frame.
  f.push_back(static_cast<char>(0x80 | opcode));
  // The 0x80 is the mask bit. Lengths under 126 fit in the 7-bit field, lengths up to 65535 follow
  // a 126 as 16 bits big-endian, and larger ones follow a 127 as 64 bits. Example: 1100 bytes
  // gives 0xFE, 0x04, 0x4C.
  if (size < 126) {
    f.push_back(static_cast<char>(0x80 | size));
  } else if (size < 65536) {
    f.push_back(static_cast<char>(0x80 | 126));
    f.push_back(static_cast<char>(size >> 8));
    f.push_back(static_cast<char>(size & 0xFF));
  } else {
    f.push_back(static_cast<char>(0x80 | 127));
    for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
  }
  // Four zero mask bytes. XOR with zero leaves the payload as it is, so no masking step is needed.
  f.append(4, '\0');
}

std::string frame(std::string_view payload, unsigned char opcode = 0x1) {
  std::string f;
  append_header(f, payload.size(), opcode);
  f.append(payload);
  return f;
}

std::string room_name(std::size_t pair) {
  char buf[65];
  // The pair index plus a fixed offset, written as 64 zero-padded hex digits. Connections 2k and
  // 2k+1 get the same name because the constructor passes index / 2.
  std::snprintf(buf, sizeof buf, "%064zx", pair + 0xbe0000);
  return buf;
}

// delivered and latency_us grow only while measuring is true. Latencies are in microseconds.
struct Stats {
  std::uint64_t delivered = 0;
  std::vector<std::uint32_t> latency_us;
  bool measuring = false;
};

class Conn;
using ConnPtr = std::shared_ptr<Conn>;

struct Shared {
  // Concurrency hint 1: every handler runs on the one thread that drives ioc, so the shared
  // counters and stats need no locking.
  net::io_context ioc{1};
  tcp::endpoint relay;
  Stats stats;
  std::string pad;  // payload filler making each payload 1024 bytes
  // main waits until ready + failed reaches the socket count.
  std::size_t ready = 0;
  std::size_t failed = 0;
  std::string mode;
  bool closed_loop = false;
};

class Conn : public std::enable_shared_from_this<Conn> {
 public:
  Conn(Shared& s, std::size_t index) : s_(s), socket_(s.ioc), index_(index), room_(room_name(index / 2)) {}

  ConnPtr peer;  // the other member of the room
  bool ready = false;

  void start(std::function<void()> on_ready) {
    on_ready_ = std::move(on_ready);
    // Each handler captures self, which keeps the Conn alive while an operation is pending. After
    // connecting, Nagle is turned off so small frames go out at once. Then the upgrade request is
    // written and reading starts.
    socket_.async_connect(s_.relay, [self = shared_from_this()](boost::system::error_code ec) {
      if (ec) return self->fail();
      self->socket_.set_option(tcp::no_delay(true));
      self->out_ =
          "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
      self->flush();
      self->read();
    });
  }

  // Queues one packet; `now` flushes it, otherwise the caller flushes once
  // for everything it queued (one write call for many packets).
  void send_packet(bool now = true) {
    char head[160];
    // The header text runs up to "payload":. Its seq is the send time in microseconds, and the
    // JSON object is closed after the 1024-byte pad.
    const int n = std::snprintf(head, sizeof head,
                                "{\"type\":\"packet\",\"chatHash\":\"%s\",\"seq\":%lld,\"payload\":",
                                room_.c_str(), static_cast<long long>(now_us()));
    // The frame length is needed before the header is appended: the header text, plus the pad,
    // plus 1 for the closing brace.
    const std::size_t len = static_cast<std::size_t>(n) + s_.pad.size() + 1;
    append_header(out_, len, 0x1);
    out_.append(head, static_cast<std::size_t>(n));
    out_ += s_.pad;
    out_ += '}';
    if (now) flush();
  }

 private:
  void fail() {
    // A failure counts toward s_.failed only before the join is confirmed. A ready connection that
    // fails just closes its socket.
    if (!ready) ++s_.failed;
    boost::system::error_code ignored;
    socket_.close(ignored);
  }

  void flush() {
    // At most one write is in flight. wire_ holds the bytes being written while out_ collects new
    // ones. On completion flush runs again and sends whatever piled up meanwhile. The swap moves
    // the data instead of copying it.
    if (writing_ || out_.empty()) return;
    writing_ = true;
    std::swap(wire_, out_);
    out_.clear();
    net::async_write(socket_, net::buffer(wire_),
                     [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                       self->writing_ = false;
                       if (ec) return self->fail();
                       self->flush();
                     });
  }

  void read() {
    // The buffer grows when less than 16 KiB is free: it doubles, with a minimum of 64 KiB. The
    // first call therefore allocates 64 KiB.
    if (in_.size() - end_ < 16384) in_.resize(std::max<std::size_t>(in_.size() * 2, 65536));
    socket_.async_read_some(net::buffer(in_.data() + end_, in_.size() - end_),
                            [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                              if (ec) return self->fail();
                              self->end_ += n;
                              // parse returns false on a rejected upgrade or a close frame; both
                              // end the connection as a failure.
                              if (!self->parse()) return self->fail();
                              self->read();
                            });
  }

  bool parse() {
    std::size_t pos = 0;
    // Until upgraded, it waits for the complete HTTP header and accepts only status 101. Any bytes
    // after the header are read as frames in the same pass, and the join message is queued first.
    if (!upgraded_) {
      const std::string_view view(in_.data(), end_);
      const auto head_end = view.find("\r\n\r\n");
      if (head_end == std::string_view::npos) return true;
      if (view.substr(0, 12) != "HTTP/1.1 101") return false;
      upgraded_ = true;
      pos = head_end + 4;
      out_ += frame("{\"type\":\"join\",\"chatHash\":\"" + room_ + "\",\"nick\":\"load\"}");
      flush();
    }
    for (;;) {
      // The loop stops at an incomplete frame and keeps its bytes for the next read. No mask key
      // is read, because server frames are unmasked.
      if (end_ - pos < 2) break;
      const auto* p = reinterpret_cast<const unsigned char*>(in_.data() + pos);
      const unsigned opcode = p[0] & 0x0F;
      std::uint64_t len = p[1] & 0x7F;
      std::size_t header = 2;
      if (len == 126) {
        if (end_ - pos < 4) break;
        len = (std::uint64_t{p[2]} << 8) | p[3];
        header = 4;
      } else if (len == 127) {
        if (end_ - pos < 10) break;
        len = 0;
        for (int i = 0; i < 8; ++i) len = (len << 8) | p[2 + i];
        header = 10;
      }
      if (end_ - pos < header + len) break;
      const std::string_view body(in_.data() + pos + header, len);
      // A ping is answered with a pong carrying the same body. A close frame ends the connection.
      // Text frames are handled, and all other opcodes are skipped.
      if (opcode == 0x9) {
        out_ += frame(body, 0xA);
        flush();
      } else if (opcode == 0x8) {
        return false;
      } else if (opcode == 0x1) {
        on_text(body);
      }
      pos += header + len;
    }
    // Moves the unconsumed bytes to the front so the next read appends after them.
    std::memmove(in_.data(), in_.data() + pos, end_ - pos);
    end_ -= pos;
    flush();
    return true;
  }

  void on_text(std::string_view text) {
    // The first joined message marks the connection ready. on_ready_ then starts the next
    // connection through the launch chain in main.
    if (text.starts_with("{\"type\":\"joined\"")) {
      if (!ready) {
        ready = true;
        ++s_.ready;
        if (on_ready_) on_ready_();
      }
      return;
    }
    const auto at = text.find("\"seq\":");
    if (at == std::string_view::npos || !text.starts_with("{\"type\":\"packet\"")) return;
    // seq is the sender's now_us, and atoll stops at the first non-digit. Latency is receive time
    // minus seq, clamped at zero.
    const long long sent = std::atoll(text.data() + at + 6);
    if (s_.stats.measuring) {
      ++s_.stats.delivered;
      s_.stats.latency_us.push_back(static_cast<std::uint32_t>(std::max<long long>(0, now_us() - sent)));
    }
    // Answer in kind: the window stays full. parse() flushes once per read.
    if (s_.closed_loop) send_packet(false);
  }

  Shared& s_;
  tcp::socket socket_;
  std::size_t index_;
  std::string room_;
  std::vector<char> in_;
  std::size_t end_ = 0;
  std::string out_, wire_;
  bool writing_ = false;
  bool upgraded_ = false;
  std::function<void()> on_ready_;
};

double percentile(std::vector<std::uint32_t>& v, double q) {
  if (v.empty()) return 0;
  // Nearest rank at floor(q × (n − 1)): with 101 samples, q = 0.99 gives k = 99 and q = 0.5 gives
  // k = 50. nth_element reorders v only partly, and the result is converted to milliseconds.
  const auto k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k] / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: loadgen PORT closed|open|idle SOCKETS SECONDS [WINDOW|RATE]\n";
    return 2;
  }
  Shared s;
  s.relay = tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::atoi(argv[1])));
  s.mode = argv[2];
  s.closed_loop = s.mode == "closed";
  // Rounded down to an even count so every room gets two members: 7 becomes 6.
  const std::size_t sockets = std::strtoul(argv[3], nullptr, 10) & ~std::size_t{1};
  const double seconds = std::atof(argv[4]);
  const double param = argc > 5 ? std::atof(argv[5]) : 0;

  // 1024-byte payload shaped like a padded conversation packet.
  s.pad = "{\"iv\":\"000000000000000000000000\",\"ct\":\"" + std::string(64, 'f') + "\",\"type\":\"text\",\"_p\":\"";
  // The 'a' filler plus the closing quote and brace bring the pad to exactly 1024 bytes.
  s.pad += std::string(1024 - s.pad.size() - 2, 'a') + "\"}";

  std::vector<ConnPtr> conns;
  conns.reserve(sockets);
  for (std::size_t i = 0; i < sockets; ++i) conns.push_back(std::make_shared<Conn>(s, i));
  for (std::size_t i = 0; i + 1 < sockets; i += 2) {
    conns[i]->peer = conns[i + 1];
    conns[i + 1]->peer = conns[i];
  }

  // Connect with bounded concurrency so the listen backlog never overflows.
  std::size_t next = 0;
  // Each connection that becomes ready launches the next one. The 64 initial launches therefore
  // cap how many handshakes are in progress at once. A connection that fails does not launch a
  // successor.
  std::function<void()> launch = [&] {
    if (next < conns.size()) conns[next++]->start(launch);
  };
  for (int i = 0; i < 64; ++i) launch();
  const auto connect_start = now_us();
  while (s.ready + s.failed < sockets && now_us() - connect_start < 120'000'000) s.ioc.run_one_for(std::chrono::milliseconds(100));
  const double connect_s = (now_us() - connect_start) / 1e6;
  if (s.failed) std::cerr << s.failed << " connection(s) failed\n";
  std::printf("{\"event\":\"ready\",\"sockets\":%zu,\"connect_s\":%.2f}\n", s.ready, connect_s);
  std::fflush(stdout);

  net::steady_timer tick(s.ioc);
  std::function<void()> open_tick;
  double debt = 0;
  std::size_t rr = 0;
  std::int64_t last_tick = now_us();
  if (s.mode == "closed") {
    // Closed loop: each ready connection sends WINDOW packets up front. Each packet it receives
    // then queues one more, so the number in flight stays at the window.
    for (auto& c : conns)
      if (c->ready)
        for (int w = 0; w < static_cast<int>(param); ++w) c->send_packet();
  } else if (s.mode == "open") {
    open_tick = [&] {
      // Owed sends follow the clock, not the tick count, so a late tick
      // does not lower the offered rate.
      const std::int64_t t = now_us();
      // Sends owed grow with elapsed time and keep their fraction. Example: RATE 5000 with ticks
      // 1.2 ms apart owes 6 packets. Turns go round-robin over all connections, and a connection
      // that is not ready uses up its turn without sending.
      debt += param * static_cast<double>(t - last_tick) / 1e6;
      last_tick = t;
      while (debt >= 1) {
        auto& c = conns[rr++ % conns.size()];
        if (c->ready) c->send_packet();
        debt -= 1;
      }
      tick.expires_after(std::chrono::milliseconds(1));
      // The timer is re-armed after every tick, about 1 ms apart.
      tick.async_wait([&](boost::system::error_code ec) { if (!ec) open_tick(); });
    };
    open_tick();
  }

  // A short warm-up, then the measured window.
  const bool idle = s.mode == "idle";
  // One second of warm-up with stats off; idle mode skips it.
  s.ioc.run_for(std::chrono::milliseconds(idle ? 0 : 1000));
  s.stats.measuring = true;
  const auto t0 = now_us();
  // The measured window. elapsed is read from the clock rather than taken from SECONDS.
  s.ioc.run_for(std::chrono::microseconds(static_cast<std::int64_t>(seconds * 1e6)));
  const double elapsed = (now_us() - t0) / 1e6;
  s.stats.measuring = false;
  auto& lat = s.stats.latency_us;
  // per_s is deliveries divided by the measured elapsed time. The percentiles are in milliseconds.
  std::printf(
      "{\"event\":\"done\",\"mode\":\"%s\",\"sockets\":%zu,\"delivered\":%llu,\"per_s\":%.0f,"
      "\"p50_ms\":%.3f,\"p99_ms\":%.3f}\n",
      s.mode.c_str(), s.ready, static_cast<unsigned long long>(s.stats.delivered),
      s.stats.delivered / elapsed, percentile(lat, 0.50), percentile(lat, 0.99));
  std::fflush(stdout);
  // _Exit skips destructors and stdio flushing, which is why stdout is flushed explicitly just
  // before.
  std::_Exit(0);  // thousands of sockets: let the kernel close them
}
