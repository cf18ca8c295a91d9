#include "websocket_session.hpp"

#include <chrono>
#include <cstring>

#include "server.hpp"

namespace quellmar::relay {
namespace {

// A partial-frame buffer that grew for a large message is given back
// afterwards, so that idle sockets stay small.
constexpr std::size_t kKeptPartialBytes = 16 * 1024;
// Reads per turn before other sockets get theirs.
constexpr int kReadsPerTurn = 8;
// A closing peer gets this long to answer the close frame and hang up.
constexpr std::int64_t kCloseWaitMs = 5000;
// iovecs per gather write: two per frame (header, payload).
constexpr std::size_t kMaxWriteBuffers = 64;

}  // namespace

WebsocketSession::WebsocketSession(tcp::socket&& socket, Server& server, ConnectionSlot slot)
    : socket_(socket.get_executor()),
      server_(server),
      slot_(std::move(slot)),
      reader_(server.flags().max_frame_bytes) {
  handshake_ = std::make_unique<websocket::stream<tcp::socket>>(std::move(socket));
}

WebsocketSession::~WebsocketSession() { leave(); }

void WebsocketSession::run(http::request<http::string_body> request) {
  // Only the handshake is timed by the stream; idle peers are found by
  // keep_alive().
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = std::chrono::seconds(10);
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  handshake_->set_option(timeouts);
  handshake_->set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
    res.set(http::field::server, "quellmar-relay");
  }));
  handshake_->async_accept(
      request, beast::bind_front_handler(&WebsocketSession::on_accept, shared_from_this()));
}

void WebsocketSession::on_accept(beast::error_code ec) {
  if (ec) return;
  socket_ = std::move(handshake_->next_layer());
  handshake_.reset();
  socket_.non_blocking(true, ec);
  if (ec) return;
  opened_ms_ = Server::now_ms();
  last_heard_ms_ = opened_ms_;
  id_ = server_.attach(this);
  wait_readable();
}

void WebsocketSession::wait_readable() {
  socket_.async_wait(tcp::socket::wait_read,
                     beast::bind_front_handler(&WebsocketSession::on_readable, shared_from_this()));
}

void WebsocketSession::on_readable(beast::error_code ec) {
  if (ec || finished_) return finish();
  for (int i = 0; i < kReadsPerTurn; ++i)
    if (!read_some()) return;
  // Still more to read: come back after the other sockets had their turn.
  net::post(socket_.get_executor(),
            [self = shared_from_this()] { self->on_readable({}); });
}

bool WebsocketSession::read_some() {
  auto& scratch = server_.read_buffer();
  char* base = scratch.data();
  std::size_t capacity = scratch.size();
  std::size_t have = 0;
  const std::size_t need = reader_.frame_bytes_needed();
  const bool discard = reader_.done() || closing_;
  if (!discard && !partial_.empty()) {
    have = partial_.size();
    if (need > capacity) {
      // A frame larger than the shared buffer is gathered in its own.
      partial_.resize(need);
      base = partial_.data();
      capacity = need;
    } else {
      std::memcpy(base, partial_.data(), have);
    }
  }
  beast::error_code ec;
  const std::size_t n = socket_.read_some(net::buffer(base + have, capacity - have), ec);
  if (ec == net::error::would_block || ec == net::error::try_again) {
    if (base == partial_.data()) partial_.resize(have);
    wait_readable();
    return false;
  }
  if (ec) {
    finish();
    return false;
  }
  heard();
  if (!discard) handle(base, have + n);
  if (finished_) return false;
  if (have + n < capacity) {
    // The kernel had no more; the next arrival wakes the wait.
    wait_readable();
    return false;
  }
  return true;
}

void WebsocketSession::handle(char* data, std::size_t size) {
  const std::size_t used = reader_.feed(data, size, *this);
  if (reader_.done()) {
    partial_.clear();
    begin_close(reader_.close_code());
    // Nothing more is heard from this socket.
    leave();
    return;
  }
  keep_partial(data + used, size - used);
}

void WebsocketSession::keep_partial(const char* data, std::size_t size) {
  if (data >= partial_.data() && data <= partial_.data() + partial_.size()) {
    std::memmove(partial_.data(), data, size);
    partial_.resize(size);
  } else {
    partial_.assign(data, data + size);
  }
  if (partial_.empty() && partial_.capacity() > kKeptPartialBytes) std::vector<char>().swap(partial_);
}

void WebsocketSession::on_text(std::string_view message) {
  if (closing_ || id_ == 0) return;
  server_.receive(id_, message);
}

void WebsocketSession::on_ping(std::string_view payload) {
  if (closing_) return;
  queue(ws::kPong, std::make_shared<const std::string>(payload), false);
}

void WebsocketSession::on_pong() {}

void WebsocketSession::send(const Frame& frame) {
  if (closing_ || dropped_ || finished_ || id_ == 0) return;
  if (queued_bytes_ + frame->size() > server_.flags().max_queue_bytes) {
    drop();
    return;
  }
  queue(ws::kText, frame, true);
}

void WebsocketSession::queue(ws::Opcode opcode, Frame payload, bool counted) {
  Outgoing out;
  const std::size_t size = payload ? payload->size() : 0;
  out.header_bytes = static_cast<unsigned char>(ws::server_header(opcode, size, out.header));
  out.payload = std::move(payload);
  out.counted = counted;
  queue_.push_back(std::move(out));
  if (counted) queued_bytes_ += size;
  want_write();
}

void WebsocketSession::want_write() {
  if (write_listed_ || write_waiting_) return;
  write_listed_ = true;
  server_.want_write(shared_from_this());
}

void WebsocketSession::write_queued() {
  write_listed_ = false;
  if (dropped_ || finished_ || write_waiting_) return;
  auto& buffers = server_.write_buffers();
  while (!queue_.empty()) {
    buffers.clear();
    std::size_t skip = sent_of_front_;
    for (const auto& out : queue_) {
      if (buffers.size() + 2 > kMaxWriteBuffers) break;
      const std::size_t payload_bytes = out.payload ? out.payload->size() : 0;
      if (skip < out.header_bytes)
        buffers.emplace_back(out.header + skip, out.header_bytes - skip);
      const std::size_t payload_skip = skip > out.header_bytes ? skip - out.header_bytes : 0;
      if (payload_bytes > payload_skip)
        buffers.emplace_back(out.payload->data() + payload_skip, payload_bytes - payload_skip);
      skip = 0;
    }
    beast::error_code ec;
    std::size_t n = socket_.write_some(buffers, ec);
    if (ec == net::error::would_block || ec == net::error::try_again) {
      write_waiting_ = true;
      socket_.async_wait(tcp::socket::wait_write,
                         beast::bind_front_handler(&WebsocketSession::on_writable, shared_from_this()));
      return;
    }
    if (ec) {
      // The peer is gone; the read side notices and ends the session.
      beast::error_code ignored;
      socket_.shutdown(tcp::socket::shutdown_both, ignored);
      return;
    }
    while (n > 0) {
      auto& front = queue_.front();
      const std::size_t payload_bytes = front.payload ? front.payload->size() : 0;
      const std::size_t left = front.header_bytes + payload_bytes - sent_of_front_;
      if (n < left) {
        sent_of_front_ += n;
        break;
      }
      n -= left;
      if (front.counted) queued_bytes_ -= payload_bytes;
      sent_of_front_ = 0;
      queue_.pop_front();
    }
  }
  if (closing_ && !send_shut_) {
    // The close frame is out: the server side hangs up first and reads on
    // until the peer does the same.
    send_shut_ = true;
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
  }
}

void WebsocketSession::on_writable(beast::error_code ec) {
  write_waiting_ = false;
  if (ec) return;
  write_queued();
}

void WebsocketSession::heard() {
  last_heard_ms_ = Server::now_ms();
  ping_sent_ms_ = 0;
}

void WebsocketSession::keep_alive(std::int64_t now_ms) {
  if (closing_ || dropped_ || finished_ || id_ == 0) return;
  // A peer quiet for the idle time is pinged; one that answers nothing
  // within the same time again is gone. Browsers answer pings by themselves.
  const std::int64_t quiet_ms = server_.flags().idle_timeout_s * 1000;
  if (ping_sent_ms_ != 0) {
    if (now_ms - ping_sent_ms_ >= quiet_ms) drop();
    return;
  }
  if (now_ms - last_heard_ms_ < quiet_ms) return;
  ping_sent_ms_ = now_ms;
  queue(ws::kPing, nullptr, false);
}

void WebsocketSession::begin_close(std::uint16_t code) {
  if (closing_) return;
  closing_ = true;
  // A peer that never hangs up after the close frame is cut off.
  auto timer = std::make_shared<net::steady_timer>(socket_.get_executor(),
                                                   std::chrono::milliseconds(kCloseWaitMs));
  timer->async_wait([timer, weak = weak_from_this()](beast::error_code ec) {
    auto self = weak.lock();
    if (ec || !self) return;
    beast::error_code ignored;
    // The pending read then fails and ends the session.
    self->socket_.close(ignored);
  });
  // Whatever is still queued is dropped; only a frame partly written
  // finishes first.
  while (queue_.size() > (sent_of_front_ > 0 ? 1u : 0u)) {
    if (queue_.back().counted) queued_bytes_ -= queue_.back().payload->size();
    queue_.pop_back();
  }
  queue(ws::kClose, std::make_shared<const std::string>(ws::close_payload(code)), false);
}

void WebsocketSession::close_going_away() {
  if (closing_ || dropped_ || finished_) return;
  begin_close(ws::kCloseGoingAway);
}

void WebsocketSession::finish() {
  if (finished_) return;
  finished_ = true;
  leave();
  beast::error_code ignored;
  socket_.close(ignored);
  queue_.clear();
  queued_bytes_ = 0;
}

void WebsocketSession::drop() {
  dropped_ = true;
  beast::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  // The pending read then fails and leaves the rooms; leaving here could
  // change a room while the hub is walking its members.
  socket_.close(ignored);
}

void WebsocketSession::leave() {
  if (id_ == 0) return;
  const auto secs = (Server::now_ms() - opened_ms_) / 1000;
  server_.log(std::string(dropped_ ? "websocket dropped (too slow)" : "websocket closed") +
              " after " + std::to_string(secs) + " s");
  server_.detach(std::exchange(id_, 0));
}

}  // namespace quellmar::relay
