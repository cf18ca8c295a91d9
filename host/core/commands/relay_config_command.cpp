/*
 * Exposes a single command that returns, as a JSON object of four strings, the deployment's relay
 * address, its onion address, the bridge version and the app identifier.
 */
#include "core/commands/command_set.hpp"
#include "core/commands/json_text.hpp"
#include "core/deployment_config.hpp"

namespace quellmar::commands {
namespace {

// The command bridge's own version, fixed independently of the package version.
constexpr std::string_view kBridgeVersion = "0.2.0";

CommandOutcome get_relay_config(const DecodedArgs&) {
  return succeed(JsonObjectWriter()
                     .string("relay_url", config::kRelayUrl)
                     .string("relay_onion", config::kRelayOnion)
                     .string("version", kBridgeVersion)
                     .string("app_identifier", config::kAppIdentifier)
                     .finish());
}

// The command takes no arguments.
constexpr CommandSpec kCommands[] = {{"get_relay_config", {}, get_relay_config}};

}  // namespace

std::span<const CommandSpec> relay_config_commands() { return kCommands; }

}  // namespace quellmar::commands
