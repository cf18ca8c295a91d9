/*
 * The constructor opens, binds and listens. The accept loop then asks the server for a connection
 * slot for each socket before starting an HttpSession on it.
 */
#include "listener.hpp"

#include "http_session.hpp"
#include "server.hpp"

namespace quellmar::relay {

Listener::Listener(net::io_context& ioc, const tcp::endpoint& endpoint, Server& server)
    : ioc_(ioc), acceptor_(ioc), server_(server) {
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(net::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(net::socket_base::max_listen_connections);
}

void Listener::do_accept() {
  acceptor_.async_accept(ioc_,
                         beast::bind_front_handler(&Listener::on_accept, shared_from_this()));
}

void Listener::on_accept(beast::error_code ec, tcp::socket socket) {
  if (!ec) {
    beast::error_code ignored;
    // With no free slot, the socket is closed at once.
    if (auto slot = server_.take_slot()) {
      socket.set_option(tcp::no_delay(true), ignored);
      std::make_shared<HttpSession>(std::move(socket), server_, std::move(*slot))->run();
    } else {
      // Full: refuse at once rather than queue.
      socket.close(ignored);
    }
  } else if (ec == net::error::no_descriptors || ec == net::error::no_buffer_space) {
    // Out of file descriptors: wait a little instead of spinning.
    auto timer = std::make_shared<net::steady_timer>(ioc_, std::chrono::milliseconds(100));
    // The timer is captured in its own handler so it stays alive until it fires. Accepting resumes
    // after 100 ms.
    timer->async_wait([self = shared_from_this(), timer](beast::error_code) { self->do_accept(); });
    return;
  }
  // Aborted means the acceptor was closed, so the loop ends. Every other outcome, including other
  // errors, accepts again at once.
  if (ec == net::error::operation_aborted) return;
  do_accept();
}

}  // namespace quellmar::relay
