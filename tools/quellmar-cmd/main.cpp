// Runs one native command from the shell, for tests and scripting:
//   quellmar-cmd NAME ['JSON-ARGS']
// Prints the result JSON and exits 0, or prints the error text and exits 1.
// Without a JSON argument the command gets the empty object.

#include "core/commands/command_handler.hpp"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: quellmar-cmd NAME ['JSON-ARGS']\n", stderr);
    return 2;
  }
  const std::string_view args = argc == 3 ? std::string_view(argv[2]) : std::string_view("{}");
  const auto outcome = quellmar::commands::handle_command(argv[1], args);
  std::FILE* stream = outcome.ok ? stdout : stderr;
  std::fwrite(outcome.text.data(), 1, outcome.text.size(), stream);
  std::fputc('\n', stream);
  return outcome.ok ? 0 : 1;
}
