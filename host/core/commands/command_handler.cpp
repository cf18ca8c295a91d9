#include "core/commands/command_handler.hpp"

namespace quellmar::commands {

CommandOutcome handle_command(std::string_view name, std::string_view /*args_json*/) {
  return {false, "Command " + std::string(name) + " not found"};
}

}  // namespace quellmar::commands
