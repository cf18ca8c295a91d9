/*
 * Serves one connection as a loop. do_read arms a fresh parser and a 15 s deadline. on_read either
 * hands the socket and slot to a WebsocketSession, or builds a response from HttpRoutes and writes
 * it. on_write reads the next request only when keep-alive holds. Each handler is bound to
 * shared_from_this, so the session lives while an operation is pending and ends when a handler
 * returns without starting another.
 */
#include "http_session.hpp"

#include <chrono>

#include "server.hpp"
#include "websocket_session.hpp"

namespace quellmar::relay {
namespace {

constexpr auto kRequestTimeout = std::chrono::seconds(15);
constexpr std::size_t kHeaderLimit = 8 * 1024;
constexpr std::size_t kReadBufferLimit = 16 * 1024;
// Requests carry no body; a small one is read only to answer it properly.
constexpr std::size_t kBodyLimit = 1024;

}  // namespace

// The flat_buffer is capped at 16 KiB, so a request that does not fit fails the read.
HttpSession::HttpSession(tcp::socket&& socket, Server& server, ConnectionSlot slot)
    : stream_(std::move(socket)), buffer_(kReadBufferLimit), server_(server), slot_(std::move(slot)) {}

HttpSession::~HttpSession() {
  if (!upgraded_ && requests_ > 0)
    server_.log("http connection closed after " + std::to_string(requests_) + " request(s)");
}

void HttpSession::do_read() {
  // A beast parser handles one message, so each request gets a new one with its limits set again.
  parser_.emplace();
  parser_->header_limit(kHeaderLimit);
  parser_->body_limit(kBodyLimit);
  // The deadline restarts for each request, so an idle keep-alive connection fails its read after
  // 15 s.
  stream_.expires_after(kRequestTimeout);
  http::async_read(stream_, buffer_, *parser_,
                   beast::bind_front_handler(&HttpSession::on_read, shared_from_this()));
}

void HttpSession::on_read(beast::error_code ec, std::size_t) {
  // The client closed cleanly, so only the send side is shut down. Any other error ends the
  // session by returning.
  if (ec == http::error::end_of_stream) {
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    return;
  }
  if (ec) return;

  if (websocket::is_upgrade(parser_->get())) {
    // Set before the socket is handed on, so the destructor logs nothing for an upgraded
    // connection.
    upgraded_ = true;
    // The WebSocket session sets its own timeouts.
    stream_.expires_never();
    std::make_shared<WebsocketSession>(stream_.release_socket(), server_, std::move(slot_))
        ->run(parser_->release());
    return;
  }

  ++requests_;
  const auto& req = parser_->get();
  const auto answer =
      server_.routes().answer(std::string_view(req.method_string().data(), req.method_string().size()),
                              std::string_view(req.target().data(), req.target().size()),
                              Server::now_ms());

  // Held in a member because async_write needs the message alive until it completes.
  response_ = std::make_shared<http::response<http::string_body>>(
      static_cast<http::status>(answer.status), req.version());
  auto& res = *response_;
  res.set(http::field::server, "quellmar-relay");
  if (!answer.content_type.empty()) res.set(http::field::content_type, answer.content_type);
  res.set(http::field::cache_control, "no-store");
  res.set("X-Content-Type-Options", "nosniff");
  res.set("Referrer-Policy", "no-referrer");
  if (answer.cors) {
    res.set(http::field::access_control_allow_origin, "*");
    res.set(http::field::access_control_allow_methods, "GET, HEAD, OPTIONS");
  }
  if (answer.is_page) res.set("X-Frame-Options", "DENY");
  if (!answer.allow.empty()) res.set(http::field::allow, answer.allow);
  res.keep_alive(req.keep_alive());
  // For HEAD the body stays empty and prepare_payload sets length 0. The next line then replaces
  // that with the length a GET would have had, so this order matters.
  res.body() = req.method() == http::verb::head ? std::string() : answer.body;
  res.prepare_payload();
  if (req.method() == http::verb::head)
    res.content_length(answer.body.size());

  // keep_alive is captured now because response_ is reset before the next read.
  http::async_write(stream_, res,
                    beast::bind_front_handler(&HttpSession::on_write, shared_from_this(),
                                              res.keep_alive()));
}

void HttpSession::on_write(bool keep_alive, beast::error_code ec, std::size_t) {
  if (ec) return;
  if (!keep_alive) {
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    return;
  }
  response_.reset();
  do_read();
}

}  // namespace quellmar::relay
