/*
 * Turns a command's JSON argument object into typed values. decode_arguments parses the object
 * once into the caller's JsonArgs, then walks the ArgSpec list in order. It looks each name up and
 * reads the value either as text or as an unsigned 64-bit integer into the slot of DecodedArgs at
 * that spec's index. The first missing or mistyped argument stops decoding and produces an error
 * text built with describe and invalid_type.
 */
#include "core/commands/arguments.hpp"

#include "core/commands/json_text.hpp"

#include <charconv>

namespace quellmar::commands {
namespace {

constexpr std::string_view kExpectText = "a string";
constexpr std::string_view kExpectInteger = "a whole number from 0 to 18446744073709551615";

// How a mismatching value is named in the reason, in the manner of common JSON
// readers: invalid type: integer `5`, expected a string.
std::string describe(const JsonValue& value) {
  switch (value.type) {
    case JsonType::Null: return "null";
    case JsonType::Boolean: return "boolean `" + std::string(value.text) + "`";
    case JsonType::Number: {
      // A number written without fraction or exponent is named an integer. Example: 5 gives
      // "integer `5`", while 5.0 or 5e0 gives "floating point `5.0`" or "floating point `5e0`".
      const bool whole = value.text.find_first_of(".eE") == std::string_view::npos;
      return (whole ? "integer `" : "floating point `") + std::string(value.text) + "`";
    }
    case JsonType::String: return "string " + json_string(value.text);
    case JsonType::Array: return "sequence";
    case JsonType::Object: return "map";
  }
  // Reached only if type holds a value outside the listed enumerators.
  return "value";
}

std::string invalid_type(const JsonValue& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

std::optional<std::string> read_text(const JsonValue& value, std::string_view& out) {
  if (value.type != JsonType::String) return invalid_type(value, kExpectText);
  // The view points into the parsed storage or args_json, not into a copy, so it is valid only
  // while both live.
  out = value.text;
  return std::nullopt;
}

std::optional<std::string> read_integer(const JsonValue& value, std::uint64_t& out) {
  if (value.type != JsonType::Number) return invalid_type(value, kExpectInteger);
  const std::string_view written = value.text;
  // A fraction or exponent is refused even when the value is whole (5.0, 5e0).
  if (written.find_first_of(".eE") != std::string_view::npos) return invalid_type(value, kExpectInteger);
  // -0 is zero, not a negative number.
  const bool negative = written.front() == '-';
  // Example: "-3" is refused here as an out-of-range value, not as a wrong type, while "-0"
  // continues and becomes 0.
  if (negative && written != "-0") {
    return "invalid value: integer `" + std::string(written) + "`, expected " + std::string(kExpectInteger);
  }
  const std::string_view digits = negative ? written.substr(1) : written;
  // from_chars fails with out-of-range above 2^64 - 1, for example 18446744073709551616. The ptr
  // check rejects any characters left over after the digits.
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  if (result.ec != std::errc{} || result.ptr != digits.data() + digits.size()) {
    return "invalid value: integer `" + std::string(written) + "`, expected " + std::string(kExpectInteger);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> decode_arguments(std::string_view command, std::span<const ArgSpec> specs,
                                            std::string_view args_json, JsonArgs& storage, DecodedArgs& out) {
  // With no specs, args_json is not parsed at all, so a command without arguments accepts any
  // text.
  if (specs.empty()) return std::nullopt;
  const auto failure = [command](std::string_view name, std::string_view reason) {
    return "invalid args `" + std::string(name) + "` for command `" + std::string(command) + "`: " +
           std::string(reason);
  };
  // No argument name is known for a syntax error, so it is reported against the first declared
  // argument.
  if (const auto syntax = storage.parse(args_json)) return failure(specs.front().name, *syntax);

  // Slots are indexed by position in specs, so at most kMaxArgs specs are decoded.
  for (std::size_t i = 0; i < specs.size() && i < kMaxArgs; ++i) {
    const ArgSpec& spec = specs[i];
    const JsonValue* value = storage.find(spec.name);
    if (value == nullptr) {
      return failure(spec.name, "command " + std::string(command) + " missing required key " + std::string(spec.name));
    }
    const auto reason =
        spec.kind == ArgKind::Text ? read_text(*value, out.texts_[i]) : read_integer(*value, out.integers_[i]);
    if (reason) return failure(spec.name, *reason);
  }
  return std::nullopt;
}

}  // namespace quellmar::commands
