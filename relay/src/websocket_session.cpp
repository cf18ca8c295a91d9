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
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = std::chrono::seconds(10);
  // Browsers answer pings by themselves; a peer that answers nothing for
  // this long is gone.
  timeouts.idle_timeout = std::chrono::seconds(60);
  timeouts.keep_alive_pings = true;
  ws_.set_option(timeouts);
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

void WebsocketSession::do_write() {
  writing_ = true;
  ws_.text(true);
  ws_.async_write(net::buffer(*queue_.front()),
                  beast::bind_front_handler(&WebsocketSession::on_write, shared_from_this()));
}

void WebsocketSession::on_write(beast::error_code ec, std::size_t) {
  writing_ = false;
  if (ec || dropped_) return;
  queued_bytes_ -= queue_.front()->size();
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
    queued_bytes_ -= queue_.back()->size();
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
