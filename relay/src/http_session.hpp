#pragma once
// One plain HTTP connection: answers GET requests until the client closes,
// or hands the connection over to a WebSocket session on an upgrade.

#include <memory>
#include <optional>

#include "connection_slot.hpp"
#include "net.hpp"

namespace quellmar::relay {

class Server;

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, Server& server, ConnectionSlot slot);
  ~HttpSession();
  void run() { do_read(); }

 private:
  void do_read();
  void on_read(beast::error_code ec, std::size_t bytes);
  void on_write(bool keep_alive, beast::error_code ec, std::size_t bytes);

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  Server& server_;
  ConnectionSlot slot_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<http::response<http::string_body>> response_;
  unsigned requests_ = 0;
  bool upgraded_ = false;
};

}  // namespace quellmar::relay
