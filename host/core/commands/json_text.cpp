/*
 * Writes compact JSON text. append_json_string copies plain stretches with a single append and
 * escapes only quotes, backslashes and control bytes. JsonObjectWriter builds one object in a
 * single string, adding commas between members and hex-encoding bytes directly into its buffer.
 */
#include "core/commands/json_text.hpp"

#include "core/commands/byte_scan.hpp"
#include "core/commands/hex.hpp"

namespace quellmar::commands {
namespace {

bool needs_escape(unsigned char c) noexcept { return c < 0x20 || c == '"' || c == '\\'; }

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  out.push_back('"');
  // Bytes from `run` up to the next escaped character are copied in one append.
  std::size_t run = 0;  // start of the stretch that needs no escaping
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skips ahead by what plain_json_run reports; the loop's own increment then moves past any
    // byte that turns out not to need escaping.
    i += plain_json_run(text.data() + i, text.size() - i);
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (!needs_escape(c)) continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0x0F]};
        out.append(escape, sizeof escape);
      }
    }
  }
  // Flushes the stretch after the last escape, or the whole text if nothing was escaped.
  out.append(text, run, text.size() - run);
  out.push_back('"');
}

std::string json_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_json_string(out, text);
  return out;
}

std::string json_hex_string(std::span<const std::uint8_t> bytes) {
  // Filled with quotes so that both ends are already '"' once the middle is overwritten.
  std::string out(2 * bytes.size() + 2, '"');
  hex_encode_into(bytes, out.data() + 1);
  return out;
}

JsonObjectWriter::JsonObjectWriter(std::size_t expected_size) {
  out_.reserve(expected_size);
  out_.push_back('{');
}

void JsonObjectWriter::begin_member(std::string_view name) {
  // More than the opening brace means a member has already been written.
  if (out_.size() > 1) out_.push_back(',');
  append_json_string(out_, name);
  out_.push_back(':');
}

JsonObjectWriter& JsonObjectWriter::string(std::string_view name, std::string_view value) {
  begin_member(name);
  append_json_string(out_, value);
  return *this;
}

JsonObjectWriter& JsonObjectWriter::hex(std::string_view name, std::span<const std::uint8_t> bytes) {
  begin_member(name);
  out_.push_back('"');
  const std::size_t at = out_.size();
  // Grows the buffer first so the hex digits are encoded in place.
  out_.resize(at + 2 * bytes.size());
  hex_encode_into(bytes, out_.data() + at);
  out_.push_back('"');
  return *this;
}

JsonObjectWriter& JsonObjectWriter::number(std::string_view name, std::uint64_t value) {
  begin_member(name);
  out_.append(std::to_string(value));
  return *this;
}

std::string JsonObjectWriter::finish() {
  out_.push_back('}');
  return std::move(out_);
}

}  // namespace quellmar::commands
