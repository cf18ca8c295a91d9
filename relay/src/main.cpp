// quellmar-relay: the WebSocket relay with its small HTTP interface.

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "flags.hpp"
#include "listener.hpp"
#include "server.hpp"

int main(int argc, char** argv) {
  using namespace quellmar::relay;
  const auto parsed = parse_flags(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.flags) {
    (parsed.help ? std::cout : std::cerr) << parsed.message;
    return parsed.help ? 0 : 2;
  }
  const Flags& flags = *parsed.flags;

  // A peer that vanishes mid-write must not kill the process.
  std::signal(SIGPIPE, SIG_IGN);

  try {
    net::io_context ioc{1};
    Server server(ioc, flags);
    const auto address = net::ip::make_address(flags.bind);
    auto listener = std::make_shared<Listener>(ioc, tcp::endpoint(address, flags.port), server);
    const auto bound = listener->local_endpoint();
    std::cout << "listening on " << bound.address().to_string() << ':' << bound.port()
              << std::endl;
    listener->run();
    server.start();

    net::signal_set signals(ioc, SIGINT, SIGTERM);
    signals.async_wait([&ioc](boost::system::error_code, int) { ioc.stop(); });
    ioc.run();
    // Everything lives in memory and nothing needs saving. Sessions still
    // parked in the io_context refer to the server, so leave without
    // running destructors rather than tear them down in the wrong order.
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(0);
  } catch (const std::exception& e) {
    std::cerr << "quellmar-relay: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
