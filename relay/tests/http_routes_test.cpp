/*
 * Tests HttpRoutes::answer, which maps a method, a path and a time to a status, a body and
 * headers. API paths answer with JSON marked for any origin. Only the index and relay-feed pages
 * are served from the web root. POST and DELETE are refused, while OPTIONS and HEAD succeed.
 */
#include "http_routes.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quellmar::relay {
namespace {

constexpr std::int64_t kT0 = 1'700'000'000'000;

// Lets a hub be built with no sockets behind it; every frame sent to it is dropped.
class NullOutbox final : public Outbox {
 public:
  void send(MemberId, const Frame&) override {}
};

class RoutesTest : public ::testing::Test {
 protected:
  RoutesTest() : hub(HubConfig{}, out, kT0) {
    // Named by the test seed and the fixture's address, so each fixture gets its own directory.
    root = std::filesystem::temp_directory_path() /
           ("relay-routes-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(root / "sub");
    std::ofstream(root / "index.html") << "<p>index</p>";
    std::ofstream(root / "relay-feed.html") << "<p>feed</p>";
    // These files exist so the tests can show that files beside or below the pages are not served.
    std::ofstream(root / "secret.txt") << "secret";
    std::ofstream(root / "sub" / "index.html") << "<p>sub</p>";
  }
  ~RoutesTest() override { std::filesystem::remove_all(root); }
  NullOutbox out;
  RelayHub hub;
  std::filesystem::path root;
};

TEST_F(RoutesTest, ApiAnswersAreJsonForAnyOrigin) {
  // With an empty web root the API is still served.
  const HttpRoutes routes(hub, "");
  for (const char* path : {"/health", "/api/stats", "/api/ledger", "/api/stats?t=1"}) {
    const auto a = routes.answer("GET", path, kT0);
    EXPECT_EQ(a.status, 200u) << path;
    EXPECT_TRUE(a.cors) << path;
    EXPECT_EQ(a.content_type, "application/json; charset=utf-8") << path;
    // rfind from position 0 checks that the body starts with this text.
    EXPECT_EQ(a.body.rfind("{\"ok\":true", 0), 0u) << path << ": " << a.body;
  }
  EXPECT_NE(routes.answer("GET", "/api/stats", kT0).body.find("\"next_flush_ts\":"), std::string::npos);
}

TEST_F(RoutesTest, ServesOnlyTheTwoPagesByName) {
  const HttpRoutes routes(hub, root.string());
  struct Case {
    const char* path;
    unsigned status;
    const char* body;
  };
  // Paths containing "..", an encoded "..", or a doubled slash give 404 even when a file exists
  // behind them, and a query string is ignored.
  const Case cases[] = {
      {"/", 200, "<p>index</p>"},
      {"/index.html", 200, "<p>index</p>"},
      {"/relay-feed", 200, "<p>feed</p>"},
      {"/relay-feed.html?x", 200, "<p>feed</p>"},
      {"/secret.txt", 404, nullptr},
      {"/sub/index.html", 404, nullptr},
      {"/../index.html", 404, nullptr},
      {"/%2e%2e/secret.txt", 404, nullptr},
      {"//index.html", 404, nullptr},
  };
  for (const auto& c : cases) {
    const auto a = routes.answer("GET", c.path, kT0);
    EXPECT_EQ(a.status, c.status) << c.path;
    if (c.body) {
      EXPECT_EQ(a.body, c.body) << c.path;
      EXPECT_EQ(a.content_type, "text/html; charset=utf-8");
      EXPECT_TRUE(a.is_page);
    }
  }
}

TEST_F(RoutesTest, WithoutWebRootThereAreNoPages) {
  const HttpRoutes routes(hub, "");
  EXPECT_EQ(routes.answer("GET", "/", kT0).status, 404u);
  EXPECT_EQ(routes.answer("GET", "/relay-feed", kT0).status, 404u);
}

TEST_F(RoutesTest, OtherMethodsAreRefused) {
  const HttpRoutes routes(hub, root.string());
  EXPECT_EQ(routes.answer("POST", "/api/stats", kT0).status, 405u);
  EXPECT_EQ(routes.answer("DELETE", "/", kT0).status, 405u);
  // OPTIONS answers 204, and HEAD is accepted like GET.
  EXPECT_EQ(routes.answer("OPTIONS", "/api/stats", kT0).status, 204u);
  EXPECT_EQ(routes.answer("HEAD", "/health", kT0).status, 200u);
}

}  // namespace
}  // namespace quellmar::relay
