// The desktop window against the local relay it is built for (the default relay
// address): opening the application layer brings the link up.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "core/deployment_config.hpp"
#include "main_table.hpp"

namespace quellmar::testing {
namespace {

// A TCP connect to the loopback address succeeds only while something is listening on the port.
// The socket is closed either way.
bool port_open(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

class LocalRelay {
public:
  // Starts the relay binary in quiet mode and waits up to 100 × 50 ms = 5 s for the port to
  // accept. If it never opens, the constructor does not fail; the caller checks.
  explicit LocalRelay(int port) {
    const std::string port_text = std::to_string(port);
    const gchar* argv[] = {QUELLMAR_RELAY_BINARY, "--port", port_text.c_str(), "--quiet", nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                       &pid_, &error)) {
      ADD_FAILURE() << (error ? error->message : "cannot start the relay");
      if (error) g_error_free(error);
      return;
    }
    for (int i = 0; i < 100 && !port_open(port); ++i) g_usleep(50 * 1000);
  }
  // SIGTERM and then a blocking reap, only when the spawn gave a pid, so no zombie is left behind.
  ~LocalRelay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Copying is deleted so that only one object ever signals and reaps the pid.
  LocalRelay(const LocalRelay&) = delete;
  LocalRelay& operator=(const LocalRelay&) = delete;

private:
  GPid pid_ = 0;
};

TEST(HostRelay, OpeningTheAppConnectsToTheLocalRelay) {
  ASSERT_TRUE(ensure_gtk()) << "no display: run under Xvfb";
  const std::string relay(config::kRelayUrl);
  // The test applies only to a build whose relay address is this local one; any other build skips
  // it.
  if (relay != "ws://localhost:8080") GTEST_SKIP() << "built for another relay: " << relay;
  // The port must be free beforehand, so that the later open port can only belong to the relay
  // started here.
  ASSERT_FALSE(port_open(8080)) << "port 8080 is taken; stop the other relay first";
  LocalRelay local(8080);
  ASSERT_TRUE(port_open(8080)) << "the relay did not start";

  WebViewDriver driver(pages::builtin_pages());
  ASSERT_TRUE(driver.load(kStart));
  const auto config = driver.run("return window._QUELLMAR_RELAY;");
  ASSERT_TRUE(config.ok) << config.error;
  EXPECT_EQ(config.value, relay);  // from get_relay_config through the bridge
  ASSERT_TRUE(driver.run("document.getElementById('open-app-btn').click(); return true;").ok);
  // Up to 20 s for the status label to read exactly " Online", leading space included.
  EXPECT_TRUE(driver.wait_for("document.getElementById('rl-lbl').textContent === ' Online'", 20000));
}

}  // namespace
}  // namespace quellmar::testing
