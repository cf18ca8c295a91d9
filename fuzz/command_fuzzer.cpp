// Fuzzes the command handler the way page script reaches it: a command name and
// the JSON text of its arguments. Input layout: NAME, a NUL byte, JSON.
//
// Beyond crashes and sanitizer reports it checks that
//  - every successful answer is valid JSON (a string or an object), and
//  - the argument reader accepts exactly the JSON texts a standard reader accepts.

#include "core/commands/command_handler.hpp"
#include "core/commands/json_args.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

void check_reader_agrees(std::string_view json) {
  quellmar::commands::JsonArgs args;
  const auto error = args.parse(json);
  // Deliberate differences: we cap nesting depth, do not skip a byte order mark
  // and do not stop at a NUL byte as nlohmann's reader does.
  if (error && error->starts_with("nesting too deep")) return;
  if (json.starts_with("\xEF\xBB\xBF") || json.find('\0') != std::string_view::npos) return;
  if (!error != nlohmann::json::accept(json)) std::abort();
}

void check_answer(const quellmar::commands::CommandOutcome& outcome) {
  if (!outcome.ok) return;
  const auto result = nlohmann::json::parse(outcome.text, nullptr, false);
  if (result.is_discarded() || !(result.is_string() || result.is_object())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view name = input.substr(0, split);
  const std::string_view json = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  check_reader_agrees(json);
  check_answer(quellmar::commands::handle_command(name, json));
  return 0;
}
