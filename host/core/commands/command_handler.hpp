#pragma once
// Entry point of the native commands: one stateless call per page request.

#include <string>
#include <string_view>

namespace quellmar::commands {

struct CommandOutcome {
  bool ok = false;
  // ok: the result as JSON text (a JSON string or object); otherwise the error text.
  std::string text;
};

// `args_json` is the JSON text of the arguments object sent by the page.
CommandOutcome handle_command(std::string_view name, std::string_view args_json);

}  // namespace quellmar::commands
