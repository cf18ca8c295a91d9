/*
 * Dispatches one command call from the page. handle_command finds the command by name across all
 * groups, decodes its arguments into a JsonArgs and DecodedArgs local to this call, and runs the
 * command's function. Every failure comes back as a failed CommandOutcome, including an unknown
 * name, a bad argument or a thrown std::exception.
 */
#include "core/commands/command_handler.hpp"

#include "core/commands/command_set.hpp"

#include <array>
#include <exception>

namespace quellmar::commands {
namespace {

const CommandSpec* find_command(std::string_view name) {
  // The groups are searched in this order, so on a duplicate name the earlier group wins. The
  // lookup is linear and the list is rebuilt on each call.
  const std::array groups = {relay_config_commands(), identity_commands(), kem_commands(),
                             ecdh_commands(),         digest_commands(),   cipher_commands()};
  for (const auto group : groups) {
    for (const CommandSpec& command : group) {
      if (command.name == name) return &command;
    }
  }
  return nullptr;
}

}  // namespace

CommandOutcome handle_command(std::string_view name, std::string_view args_json) {
  // The boundary of the command layer: nothing thrown below (allocation failure)
  // may escape into the window's event loop.
  try {
    const CommandSpec* command = find_command(name);
    if (command == nullptr) return fail("Command " + std::string(name) + " not found");

    // storage must stay alive until command->run returns, because decoded texts may point into it.
    JsonArgs storage;
    DecodedArgs args;
    if (auto error = decode_arguments(command->name, command->args, args_json, storage, args)) {
      return fail(std::move(*error));
    }
    return command->run(args);
  } catch (const std::exception&) {
    // The exception's message is not passed on; the page always sees the same fixed text.
    return fail(std::string_view("Interne fout"));
  }
}

}  // namespace quellmar::commands
