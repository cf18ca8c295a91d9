#include "core/commands/utf8.hpp"

#include "core/commands/byte_scan.hpp"


namespace quellmar::commands {
namespace {

bool continuation(std::uint8_t byte) noexcept { return (byte & 0xC0) == 0x80; }

// Allowed range of the second byte for each lead byte; this is what rules out
// overlong forms, surrogates and values above U+10FFFF.
bool second_byte_ok(std::uint8_t lead, std::uint8_t second) noexcept {
  switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return continuation(second);
  }
}

std::size_t sequence_width(std::uint8_t lead) noexcept {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::optional<std::size_t> utf8_sequence(std::span<const std::uint8_t> bytes, std::size_t at,
                                         std::size_t* bad_length) noexcept {
  const auto fault = [bad_length](std::size_t length) -> std::optional<std::size_t> {
    if (bad_length != nullptr) *bad_length = length;
    return std::nullopt;
  };
  const std::uint8_t lead = bytes[at];
  const std::size_t width = sequence_width(lead);
  if (width == 1) return 1;
  if (width == 0) return fault(1);
  // Each following byte is checked in turn: a wrong byte ends the sequence
  // before it, running out of input makes it incomplete.
  for (std::size_t i = 1; i < width; ++i) {
    if (at + i >= bytes.size()) return fault(0);
    const std::uint8_t byte = bytes[at + i];
    if (!(i == 1 ? second_byte_ok(lead, byte) : continuation(byte))) return fault(i);
  }
  return width;
}

std::optional<Utf8Fault> find_utf8_fault(std::span<const std::uint8_t> bytes) noexcept {
  std::size_t at = 0;
  while (at < bytes.size()) {
    at += ascii_run(bytes.data() + at, bytes.size() - at);
    if (at == bytes.size()) break;
    std::size_t bad_length = 0;
    const auto width = utf8_sequence(bytes, at, &bad_length);
    if (!width) return Utf8Fault{at, bad_length};
    at += *width;
  }
  return std::nullopt;
}

std::string describe_utf8_fault(const Utf8Fault& fault) {
  if (fault.length == 0) return "incomplete utf-8 byte sequence from index " + std::to_string(fault.index);
  return "invalid utf-8 sequence of " + std::to_string(fault.length) + " bytes from index " +
         std::to_string(fault.index);
}

}  // namespace quellmar::commands
