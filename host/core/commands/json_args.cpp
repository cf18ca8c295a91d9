/*
 * Parses a command's JSON argument text in a single pass. JsonArgsReader moves one cursor, pos_,
 * through the input and checks every value, but records only the root object's members into
 * JsonArgs::members_. Names and values are views into the input, or into JsonArgs::decoded_ for
 * strings that held escapes; decoded_ is a deque, so adding a copy leaves earlier views valid.
 * Errors carry the byte offset at which reading stopped. parse clears members_ before and after a
 * failure. decoded_ is wiped only on destruction.
 */
#include "core/commands/json_args.hpp"

#include "core/commands/byte_scan.hpp"
#include "core/commands/utf8.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace quellmar::commands {
namespace {

// JSON whitespace is exactly these four characters.
bool is_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Returns -1 for any non-digit, which read_u16 treats as failure.
int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the four hex digits of a \u escape at `p`.
std::optional<unsigned> read_u16(std::string_view text, std::size_t at) noexcept {
  // All four digits must lie within the text.
  if (at + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int digit = hex_value(text[at + i]);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<unsigned>(digit);
  }
  return value;
}

// Writes `cp` as 1 to 4 UTF-8 bytes. U+00E9 becomes 0xC3 0xA9, and surrogate pairs yield values up
// to U+10FFFF, which take the 4-byte branch.
void append_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | cp >> 18));
    out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// A number too large for a double is refused, as common JSON readers do; one too
// small merely rounds to zero. `number` is well-formed JSON.
bool out_of_double_range(std::string_view number) noexcept {
  double ignored = 0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), ignored);
  // from_chars reports both overflow and underflow as result_out_of_range, so the code below
  // decides which of the two happened.
  if (result.ec != std::errc::result_out_of_range) return false;
  // The value is 0.d... x 10^(magnitude + exponent); it overflowed if that is >= 1.
  const std::size_t sign = number[0] == '-' ? 1 : 0;
  const std::size_t mantissa_end = std::min(number.find_first_of("eE"), number.size());
  const std::size_t point = std::min(number.find('.'), mantissa_end);
  std::string_view whole = number.substr(sign, point - sign);
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  // `magnitude` is the count of integer digits after leading zeros. When the integer part is zero,
  // it is minus the count of leading zeros in the fraction. For "0.001e-400" that is -2, giving
  // -402, so the number only underflows and is accepted. For "1e400" it is 1 + 400 > 0, so the
  // number is refused.
  long magnitude = static_cast<long>(whole.size());
  if (whole.empty() && point < mantissa_end) {
    const std::string_view fraction = number.substr(point + 1, mantissa_end - point - 1);
    magnitude = -static_cast<long>(std::min(fraction.find_first_not_of('0'), fraction.size()));
  }
  long exponent = 0;
  if (mantissa_end < number.size()) {
    const char* first = number.data() + mantissa_end + 1;
    const bool negative = *first == '-';
    if (*first == '+' || negative) ++first;
    // An exponent too long for a long overflows when positive and underflows when negative.
    if (std::from_chars(first, number.data() + number.size(), exponent).ec != std::errc{}) return !negative;
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

}  // namespace

// A one-shot reader bound to one input text and to the JsonArgs that receives the members. error_
// holds the message for the first failure.
class JsonArgsReader {
public:
  JsonArgsReader(std::string_view text, JsonArgs& out) : text_(text), out_(out) {}

  std::optional<std::string> run() {
    skip_space();
    // Only the root value is read with top set, so only a root object's members are recorded.
    if (!value(0, nullptr, true)) return error_;
    skip_space();
    // Trailing non-space text after a complete value is an error. For example, "01" stops after
    // the "0" and fails here.
    if (pos_ != text_.size()) {
      fail("unexpected text after the value");
      return error_;
    }
    return std::nullopt;
  }

private:
  // Records the message with the current offset and always returns false, so callers can write
  // return fail(...).
  bool fail(std::string_view what) {
    error_ = std::string(what) + " at offset " + std::to_string(pos_);
    return false;
  }
  bool at_end() const noexcept { return pos_ >= text_.size(); }
  void skip_space() noexcept {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  }

  // Dispatches on the first character. `depth` grows only on entering an object or array.
  // `capture` is non-null only for root-object member values.
  bool value(std::size_t depth, JsonValue* capture, bool top) {
    if (at_end()) return fail("expected a value");
    switch (text_[pos_]) {
      case '{': return object(depth + 1, capture, top);
      case '[': return array(depth + 1, capture);
      case '"': {
        std::string_view decoded;
        // An uncaptured string is still fully checked but never unescaped, which avoids a copy.
        if (!string(capture != nullptr ? &decoded : nullptr)) return false;
        if (capture != nullptr) *capture = {JsonType::String, decoded};
        return true;
      }
      case 't': return literal("true", JsonType::Boolean, capture);
      case 'f': return literal("false", JsonType::Boolean, capture);
      case 'n': return literal("null", JsonType::Null, capture);
      default: return number(capture);
    }
  }

  bool literal(std::string_view word, JsonType type, JsonValue* capture) {
    // substr clamps at the end of the text, so a truncated word such as "tru" compares unequal.
    if (text_.substr(pos_, word.size()) != word) return fail("expected a value");
    if (capture != nullptr) *capture = {type, type == JsonType::Boolean ? word : std::string_view()};
    pos_ += word.size();
    return true;
  }

  bool number(JsonValue* capture) {
    const std::size_t start = pos_;
    if (!at_end() && text_[pos_] == '-') ++pos_;
    // Any character that cannot start a value ends up here, hence the generic message.
    if (at_end() || !is_digit(text_[pos_])) return fail("expected a value");
    bool plain_integer = true;
    // A leading zero ends the integer part, so "01" is not read as one number.
    if (text_[pos_] == '0') {
      ++pos_;
    } else {
      while (!at_end() && is_digit(text_[pos_])) ++pos_;
    }
    if (!at_end() && text_[pos_] == '.') {
      plain_integer = false;
      ++pos_;
      if (!digits()) return fail("expected a digit after the decimal point");
    }
    if (!at_end() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      plain_integer = false;
      ++pos_;
      if (!at_end() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) return fail("expected a digit in the exponent");
    }
    const std::string_view written = text_.substr(start, pos_ - start);
    // Up to 300 digits cannot overflow a double, so plain integers skip the check.
    if ((!plain_integer || written.size() > 300) && out_of_double_range(written)) {
      // Rewinds so the offset points at the start of the number.
      pos_ = start;
      return fail("number out of range");
    }
    if (capture != nullptr) *capture = {JsonType::Number, written};
    return true;
  }

  bool digits() noexcept {
    const std::size_t start = pos_;
    while (!at_end() && is_digit(text_[pos_])) ++pos_;
    return pos_ > start;
  }

  bool array(std::size_t depth, JsonValue* capture) {
    // The root container is depth 1, so the 513th nested level fails, with the offset at its
    // bracket.
    if (depth > kMaxJsonDepth) return fail("nesting too deep");
    ++pos_;
    skip_space();
    if (!at_end() && text_[pos_] == ']') {
      ++pos_;
    } else {
      while (true) {
        skip_space();
        // Array elements are checked but never captured.
        if (!value(depth, nullptr, false)) return false;
        skip_space();
        if (at_end()) return fail("expected ',' or ']'");
        // The cursor moves past the separator. On a bad character it is stepped back so the offset
        // points at that character.
        const char next = text_[pos_++];
        if (next == ']') break;
        if (next != ',') {
          --pos_;
          return fail("expected ',' or ']'");
        }
      }
    }
    if (capture != nullptr) *capture = {JsonType::Array, {}};
    return true;
  }

  bool object(std::size_t depth, JsonValue* capture, bool top) {
    if (depth > kMaxJsonDepth) return fail("nesting too deep");
    ++pos_;
    skip_space();
    if (!at_end() && text_[pos_] == '}') {
      ++pos_;
    } else {
      while (true) {
        skip_space();
        if (at_end() || text_[pos_] != '"') return fail("expected a member name");
        std::string_view name;
        // Names are decoded only for the root object; deeper names are only checked.
        if (!string(top ? &name : nullptr)) return false;
        skip_space();
        if (at_end() || text_[pos_] != ':') return fail("expected ':'");
        ++pos_;
        skip_space();
        JsonValue member;
        if (!value(depth, top ? &member : nullptr, false)) return false;
        // Duplicate names are all kept in order; find returns the last one.
        if (top) out_.members_.emplace_back(name, member);
        skip_space();
        if (at_end()) return fail("expected ',' or '}'");
        const char next = text_[pos_++];
        if (next == '}') break;
        if (next != ',') {
          --pos_;
          return fail("expected ',' or '}'");
        }
      }
    }
    if (capture != nullptr) *capture = {JsonType::Object, {}};
    return true;
  }

  // At the opening quote. Checks the whole string; `decoded` (if wanted) gets its
  // text, a view into the input unless the string holds escapes.
  bool string(std::string_view* decoded) {
    ++pos_;
    const std::size_t start = pos_;
    bool escaped = false;
    const auto bytes = as_bytes(text_);
    while (true) {
      // Skips the run that plain_json_run reports, and the branches below then classify the byte
      // where it stops.
      pos_ += plain_json_run(text_.data() + pos_, text_.size() - pos_);
      if (at_end()) return fail("unterminated string");
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') break;
      if (c == '\\') {
        escaped = true;
        if (!escape()) return false;
      } else if (c < 0x20) {
        return fail("control character in string");
      } else if (c >= 0x80) {
        // A byte at or above 0x80 must begin a complete UTF-8 sequence, which is stepped over
        // whole.
        const auto width = utf8_sequence(bytes, pos_);
        if (!width) return fail("invalid UTF-8 in string");
        pos_ += *width;
      } else {
        ++pos_;
      }
    }
    const std::string_view raw = text_.substr(start, pos_ - start);
    ++pos_;
    // Without escapes the view points straight into the input, so nothing is allocated.
    if (decoded != nullptr) *decoded = escaped ? unescape(raw) : raw;
    return true;
  }

  // At a backslash: checks one escape and steps over it.
  bool escape() {
    // At least the escape's kind character must follow the backslash.
    if (pos_ + 1 >= text_.size()) return fail("unterminated string");
    const char kind = text_[pos_ + 1];
    // strchr would also match the terminating '\0', so a NUL kind is excluded explicitly.
    if (std::strchr("\"\\/bfnrt", kind) != nullptr && kind != '\0') {
      pos_ += 2;
      return true;
    }
    if (kind != 'u') return fail("invalid escape");
    const auto unit = read_u16(text_, pos_ + 2);
    if (!unit) return fail("invalid \\u escape");
    // A low surrogate may appear only as the second half of a pair.
    if (*unit >= 0xDC00 && *unit <= 0xDFFF) return fail("unpaired surrogate");
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
      const bool paired = text_.substr(pos_ + 6, 2) == "\\u";
      const auto low = paired ? read_u16(text_, pos_ + 8) : std::nullopt;
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return fail("unpaired surrogate");
      pos_ += 12;
      return true;
    }
    pos_ += 6;
    return true;
  }

  // Decodes a string body already checked by string().
  std::string_view unescape(std::string_view raw) {
    std::string& out = out_.decoded_.emplace_back();
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
      if (raw[i] != '\\') {
        out.push_back(raw[i++]);
        continue;
      }
      const char kind = raw[i + 1];
      i += 2;
      switch (kind) {
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          unsigned cp = *read_u16(raw, i);
          i += 4;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*read_u16(raw, i + 2) - 0xDC00);
            i += 6;
          }
          append_utf8(out, cp);
          break;
        }
        default: out.push_back(kind); break;  // " \ /
      }
    }
    // The view refers to the deque element, which stays in place as later strings are added.
    return out;
  }

  // The input, which must outlive the reader and the JsonArgs.
  std::string_view text_;
  // Byte offset of the next unread character, also used in error messages.
  std::size_t pos_ = 0;
  JsonArgs& out_;
  std::string error_;
};

// Only the escaped copies are wiped here; unescaped strings are views into the caller's own text.
JsonArgs::~JsonArgs() {
  for (std::string& text : decoded_) {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  }
}

// A failed parse leaves no members. decoded_ is not cleared, so copies from earlier parses stay
// until destruction.
std::optional<std::string> JsonArgs::parse(std::string_view json) {
  members_.clear();
  JsonArgsReader reader(json, *this);
  auto error = reader.run();
  if (error) members_.clear();
  return error;
}

// Searching from the back makes the last duplicate win. The search is linear in the number of root
// members.
const JsonValue* JsonArgs::find(std::string_view key) const noexcept {
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

}  // namespace quellmar::commands
