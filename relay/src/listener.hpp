#pragma once
// Accepts TCP connections and hands each to an HTTP session.

#include <memory>

#include "net.hpp"

namespace quellmar::relay {

class Server;

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  // Binds and listens at once; throws when the address is unusable.
  Listener(net::io_context& ioc, const tcp::endpoint& endpoint, Server& server);
  void run() { do_accept(); }
  tcp::endpoint local_endpoint() const { return acceptor_.local_endpoint(); }

 private:
  void do_accept();
  void on_accept(beast::error_code ec, tcp::socket socket);

  net::io_context& ioc_;
  tcp::acceptor acceptor_;
  Server& server_;
};

}  // namespace quellmar::relay
