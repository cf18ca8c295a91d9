#pragma once
// The commands the handler knows: a name, the arguments in decoding order and
// the function that runs once every argument has been decoded.

#include "core/commands/arguments.hpp"
#include "core/commands/command_handler.hpp"

#include <span>
#include <string>
#include <string_view>

namespace quellmar::commands {

struct CommandSpec {
  std::string_view name;
  std::span<const ArgSpec> args;
  CommandOutcome (*run)(const DecodedArgs& args);
};

inline CommandOutcome succeed(std::string json) { return {true, std::move(json)}; }
inline CommandOutcome fail(std::string text) { return {false, std::move(text)}; }
inline CommandOutcome fail(std::string_view text) { return {false, std::string(text)}; }

// One group per file.
std::span<const CommandSpec> relay_config_commands();
std::span<const CommandSpec> identity_commands();
std::span<const CommandSpec> kem_commands();
std::span<const CommandSpec> ecdh_commands();
std::span<const CommandSpec> digest_commands();
std::span<const CommandSpec> cipher_commands();

}  // namespace quellmar::commands
