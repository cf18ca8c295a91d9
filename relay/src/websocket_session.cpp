#include "websocket_session.hpp"

#include <chrono>

#include "server.hpp"

namespace quellmar::relay {
namespace {

// A read buffer that grew for a large message is given back afterwards, so
// that idle sockets stay small.
constexpr std::size_t kKeptBufferBytes = 64 * 1024;

}  // namespace

WebsocketSession::WebsocketSession(tcp::socket&& socket, Server& server, ConnectionSlot slot)
    : ws_(std::move(socket)), server_(server), slot_(std::move(slot)) {}

WebsocketSession::~WebsocketSession() { leave(); }

void WebsocketSession::run(http::request<http::string_body> request) {
  // Only the handshakes are timed by the stream: its idle timer would be
  // re-armed on every read and write. Idle peers are found by keep_alive().
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = std::chrono::seconds(10);
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  ws_.set_option(timeouts);
  ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
    if (kind == websocket::frame_type::pong) heard();
  });
  ws_.read_message_max(server_.flags().max_frame_bytes);
  ws_.auto_fragment(false);
  ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
    res.set(http::field::server, "quellmar-relay");
  }));
  ws_.async_accept(request,
                   beast::bind_front_handler(&WebsocketSession::on_accept, shared_from_this()));
}

void WebsocketSession::on_accept(beast::error_code ec) {
  if (ec) return;
  opened_ms_ = Server::now_ms();
  last_heard_ms_ = opened_ms_;
  id_ = server_.attach(this);
  do_read();
}

void WebsocketSession::do_read() {
  ws_.async_read(buffer_,
                 beast::bind_front_handler(&WebsocketSession::on_read, shared_from_this()));
}

void WebsocketSession::on_read(beast::error_code ec, std::size_t) {
  if (ec) {
    leave();
    return;
  }
  heard();
  // Binary frames have no meaning in the protocol.
  if (ws_.got_text()) {
    const auto data = buffer_.cdata();
    server_.receive(id_, std::string_view(static_cast<const char*>(data.data()), data.size()));
  }
  buffer_.consume(buffer_.size());
  if (buffer_.capacity() > kKeptBufferBytes) buffer_.shrink_to_fit();
  if (closing_ || dropped_) return;
  do_read();
}

void WebsocketSession::send(const Frame& frame) {
  if (closing_ || dropped_ || id_ == 0) return;
  if (queued_bytes_ + frame->size() > server_.flags().max_queue_bytes) {
    drop();
    return;
  }
  queue_.push_back(frame);
  queued_bytes_ += frame->size();
  if (!writing_) do_write();
}

void WebsocketSession::heard() {
  last_heard_ms_ = Server::now_ms();
  ping_sent_ms_ = 0;
}

void WebsocketSession::keep_alive(std::int64_t now_ms) {
  // A peer quiet for the idle time is pinged; one that answers nothing
  // within the same time again is gone. Browsers answer pings by themselves.
  const std::int64_t quiet_ms = server_.flags().idle_timeout_s * 1000;
  if (closing_ || dropped_ || id_ == 0) return;
  if (ping_sent_ms_ != 0) {
    if (now_ms - ping_sent_ms_ >= quiet_ms) drop();
    return;
  }
  if (now_ms - last_heard_ms_ < quiet_ms) return;
  ping_sent_ms_ = now_ms;
  // A ping goes through the queue (as an empty entry) so that it never
  // overlaps a write.
  queue_.push_back(nullptr);
  if (!writing_) do_write();
}

void WebsocketSession::do_write() {
  writing_ = true;
  auto done = beast::bind_front_handler(&WebsocketSession::on_write, shared_from_this());
  if (!queue_.front()) {
    ws_.async_ping({}, [done = std::move(done)](beast::error_code ec) mutable { done(ec, 0); });
    return;
  }
  ws_.text(true);
  ws_.async_write(net::buffer(*queue_.front()), std::move(done));
}

void WebsocketSession::on_write(beast::error_code ec, std::size_t) {
  writing_ = false;
  if (ec || dropped_) return;
  if (queue_.front()) queued_bytes_ -= queue_.front()->size();
  queue_.pop_front();
  if (closing_) {
    do_close();
  } else if (!queue_.empty()) {
    do_write();
  }
}

void WebsocketSession::close_going_away() {
  if (closing_ || dropped_) return;
  closing_ = true;
  // Whatever is still queued is dropped; only a frame already on its way
  // finishes first.
  while (queue_.size() > (writing_ ? 1u : 0u)) {
    if (queue_.back()) queued_bytes_ -= queue_.back()->size();
    queue_.pop_back();
  }
  if (!writing_) do_close();
}

void WebsocketSession::do_close() {
  ws_.async_close(websocket::close_code::going_away,
                  [self = shared_from_this()](beast::error_code) {});
}

void WebsocketSession::drop() {
  dropped_ = true;
  beast::error_code ignored;
  ws_.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
  // The pending read then fails and leaves the rooms; leaving here could
  // change a room while the hub is walking its members.
  ws_.next_layer().close(ignored);
}

void WebsocketSession::leave() {
  if (id_ == 0) return;
  const auto secs = (Server::now_ms() - opened_ms_) / 1000;
  server_.log(std::string(dropped_ ? "websocket dropped (too slow)" : "websocket closed") +
              " after " + std::to_string(secs) + " s");
  server_.detach(std::exchange(id_, 0));
}

}  // namespace quellmar::relay
