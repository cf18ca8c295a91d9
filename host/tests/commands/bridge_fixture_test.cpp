// Replays the shared table of bridge calls (test/fixtures/bridge-cases.json), which
// the web view test also replays from page script, through the handler.

#include "command_test_support.hpp"
#include "core/deployment_config.hpp"

namespace quellmar::commands::testing {
namespace {

TEST(BridgeFixture, EveryCaseAnswersAsRecorded) {
  std::ifstream in(std::filesystem::path(QUELLMAR_SOURCE_DIR) / "test" / "fixtures" / "bridge-cases.json");
  ASSERT_TRUE(in) << "fixture missing";
  const Json fixture = Json::parse(in);
  ASSERT_FALSE(fixture.at("cases").empty());
  for (const Json& c : fixture.at("cases")) {
    const auto command = c.at("command").get<std::string>();
    const Json& args = c.at("args");
    // The recorded relay addresses are the default build's.
    if (command == "get_relay_config" && c.at("result").at("relay_url") != std::string(config::kRelayUrl)) continue;
    const CommandOutcome outcome = call(command, args);
    ASSERT_EQ(outcome.ok, c.at("ok").get<bool>()) << command << " " << args.dump() << " -> " << outcome.text;
    if (outcome.ok) {
      EXPECT_EQ(Json::parse(outcome.text), c.at("result")) << command << " " << args.dump();
    } else {
      EXPECT_EQ(outcome.text, c.at("error").get<std::string>()) << command << " " << args.dump();
    }
  }
}

}  // namespace
}  // namespace quellmar::commands::testing
