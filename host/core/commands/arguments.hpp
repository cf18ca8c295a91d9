#pragma once
// Decoding of a command's named arguments from its JSON argument object, with the
// bridge-level error texts.

#include "core/commands/json_args.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quellmar::commands {

enum class ArgKind {
  Text,     // a JSON string
  Integer,  // a JSON number written as a whole number in [0, 2^64 - 1]
};

struct ArgSpec {
  std::string_view name;
  ArgKind kind;
};

inline constexpr std::size_t kMaxArgs = 5;

class DecodedArgs {
public:
  [[nodiscard]] std::string_view text(std::size_t index) const noexcept { return texts_[index]; }
  [[nodiscard]] std::uint64_t integer(std::size_t index) const noexcept { return integers_[index]; }

private:
  friend std::optional<std::string> decode_arguments(std::string_view, std::span<const ArgSpec>,
                                                     std::string_view, JsonArgs&, DecodedArgs&);
  std::array<std::string_view, kMaxArgs> texts_{};
  std::array<std::uint64_t, kMaxArgs> integers_{};
};

// Decodes `specs` in order from `args_json`; the first argument that fails gives
// the error text "invalid args `name` for command `command`: reason". Decoded
// texts point into `args_json` or `storage`.
[[nodiscard]] std::optional<std::string> decode_arguments(std::string_view command, std::span<const ArgSpec> specs,
                                                          std::string_view args_json, JsonArgs& storage,
                                                          DecodedArgs& out);

}  // namespace quellmar::commands
