/*
 * Checks relay frames without building a tree. scan_object runs a Scanner that walks the text once
 * with a single cursor, recursing through object, array and value. It records only top-level
 * members, as decoded keys plus raw slices into the input. Nested keys and strings are checked for
 * syntax only. decode_string adds escape decoding, surrogate pairing and a final UTF-8 check.
 * append_quoted writes a string back as JSON.
 */
#include "json_scan.hpp"

#include <cstdint>
#include <cstring>

namespace quellmar::relay::json {
namespace {

// Eight string bytes that need no look: no quote, no backslash, no control
// character. Payloads are mostly such bytes, so they are skipped a word at a
// time.
bool plain_word(const char* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::uint64_t w;
  // memcpy reads the eight bytes at any alignment. The caller ensures eight bytes remain.
  std::memcpy(&w, p, 8);
  // has_zero is nonzero exactly when some byte of v is zero. XOR with a byte repeated eight times
  // zeroes each matching byte, so the calls below find quotes and backslashes.
  const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  // The same borrow test with 0x20 flags any byte below a space. Bytes of 0x80 and above have
  // their high bit cleared by ~w, so UTF-8 bytes count as plain.
  const std::uint64_t below_space = (w - kOnes * 0x20) & ~w & kHigh;
  return !(has_zero(w ^ (kOnes * '"')) | has_zero(w ^ (kOnes * '\\')) | below_space);
}

bool plain_char(char c) {
  // DEL (0x7F) counts as plain here; only append_quoted escapes it.
  return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20;
}

class Scanner {
 public:
  Scanner(std::string_view text, int max_depth) : s_(text), max_depth_(max_depth) {}

  std::optional<std::vector<Member>> top_object() {
    skip_blanks();
    if (!peek('{')) return std::nullopt;
    std::vector<Member> members;
    // The top object is depth 1 and each nested container adds one. With max_depth 2, {"a":{}}
    // passes but {"a":{"b":[]}} fails.
    if (!object(1, &members)) return std::nullopt;
    skip_blanks();
    // Anything but blanks after the object rejects the whole text.
    if (pos_ != s_.size()) return std::nullopt;
    return members;
  }

 private:
  bool at_end() const { return pos_ >= s_.size(); }
  bool peek(char c) const { return !at_end() && s_[pos_] == c; }

  void skip_blanks() {
    while (!at_end()) {
      const char c = s_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  bool value(int depth, Kind* kind) {
    if (at_end()) return false;
    switch (s_[pos_]) {
      case '{':
        *kind = Kind::Object;
        return object(depth + 1, nullptr);
      case '[':
        *kind = Kind::Array;
        return array(depth + 1);
      case '"':
        *kind = Kind::String;
        return string();
      case 't':
        *kind = Kind::True;
        return literal("true");
      case 'f':
        *kind = Kind::False;
        return literal("false");
      case 'n':
        *kind = Kind::Null;
        return literal("null");
      default:
        *kind = Kind::Number;
        return number();
    }
  }

  bool object(int depth, std::vector<Member>* members) {
    if (depth > max_depth_) return false;
    ++pos_;  // '{'
    skip_blanks();
    if (peek('}')) {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_blanks();
      const std::size_t key_start = pos_;
      // Keys must be strings. A trailing comma fails here because the next byte is '}' rather than
      // a quote.
      if (!peek('"') || !string()) return false;
      const std::string_view key_raw = s_.substr(key_start, pos_ - key_start);
      skip_blanks();
      if (!peek(':')) return false;
      ++pos_;
      skip_blanks();
      // The slice is cut before the blanks that follow the value, so raw never carries surrounding
      // whitespace.
      const std::size_t value_start = pos_;
      Kind kind{};
      if (!value(depth, &kind)) return false;
      // Only the top level passes a members vector, so nested keys are never decoded.
      if (members) {
        auto key = decode_string(key_raw);
        if (!key) return false;
        members->push_back({std::move(*key), s_.substr(value_start, pos_ - value_start), kind});
      }
      skip_blanks();
      if (peek(',')) {
        ++pos_;
        continue;
      }
      if (peek('}')) {
        ++pos_;
        return true;
      }
      return false;
    }
  }

  bool array(int depth) {
    if (depth > max_depth_) return false;
    ++pos_;  // '['
    skip_blanks();
    if (peek(']')) {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_blanks();
      Kind kind{};
      if (!value(depth, &kind)) return false;
      skip_blanks();
      if (peek(',')) {
        ++pos_;
        continue;
      }
      if (peek(']')) {
        ++pos_;
        return true;
      }
      return false;
    }
  }

  static bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  bool string() {
    ++pos_;  // opening quote
    while (!at_end()) {
      while (s_.size() - pos_ >= 8 && plain_word(s_.data() + pos_)) pos_ += 8;
      if (at_end()) break;
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (++pos_ >= s_.size()) return false;
        const char e = s_[pos_];
        if (e == 'u') {
          // Requires the four hex digits plus at least one byte after them, which the closing
          // quote needs anyway.
          if (pos_ + 4 >= s_.size()) return false;
          for (std::size_t i = 1; i <= 4; ++i)
            if (!is_hex(s_[pos_ + i])) return false;
          pos_ += 4;
        } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' &&
                   e != 'r' && e != 't') {
          return false;
        }
      }
      ++pos_;
    }
    return false;
  }

  bool digits() {
    const std::size_t start = pos_;
    while (!at_end() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }

  bool number() {
    if (peek('-')) ++pos_;
    // A leading 0 stands alone. In "01" the scan stops before '1', and the caller then rejects
    // that byte as neither separator nor closer.
    if (peek('0')) {
      ++pos_;
    } else if (at_end() || s_[pos_] < '1' || s_[pos_] > '9' || !digits()) {
      return false;
    }
    if (peek('.')) {
      ++pos_;
      if (!digits()) return false;
    }
    if (peek('e') || peek('E')) {
      ++pos_;
      if (peek('+') || peek('-')) ++pos_;
      if (!digits()) return false;
    }
    return true;
  }

  bool literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  int max_depth_;
};

// Precondition: c is already a hex digit, which read_hex4 checks before calling.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Encodes one code point up to 0x10FFFF. For example, 0xE9 gives 0xC3 0xA9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes each sequence to check its value. C0 80 decodes to 0 in two bytes and is rejected as
// overlong; ED A0 80 decodes to 0xD800 and is rejected as a surrogate.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Reject overlong forms, surrogates and values beyond Unicode.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += len;
  }
  return true;
}

}  // namespace

std::optional<std::vector<Member>> scan_object(std::string_view text, int max_depth) {
  return Scanner(text, max_depth).top_object();
}

const Member* find(const std::vector<Member>& members, std::string_view key) {
  // Scans the whole vector without stopping, so a later duplicate replaces an earlier match.
  const Member* found = nullptr;
  for (const auto& m : members)
    if (m.key == key) found = &m;
  return found;
}

std::optional<std::string> decode_string(std::string_view raw) {
  if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return std::nullopt;
  const std::string_view body = raw.substr(1, raw.size() - 2);
  std::string out;
  out.reserve(body.size());
  std::size_t i = 0;
  auto read_hex4 = [&](std::size_t at, std::uint32_t* v) {
    if (at + 4 > body.size()) return false;
    std::uint32_t r = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = body[at + k];
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
        return false;
      r = (r << 4) | static_cast<std::uint32_t>(hex_value(c));
    }
    *v = r;
    return true;
  };
  while (i < body.size()) {
    const char c = body[i];
    // A bare quote inside the body means raw is not one string value.
    if (static_cast<unsigned char>(c) < 0x20 || c == '"') return std::nullopt;
    if (c != '\\') {
      // Copies a run of plain bytes in one append. Those bytes are checked for UTF-8 only at the
      // end.
      std::size_t end = i + 1;
      while (end < body.size() && plain_char(body[end])) ++end;
      out.append(body.data() + i, end - i);
      i = end;
      continue;
    }
    if (i + 1 >= body.size()) return std::nullopt;
    const char e = body[i + 1];
    i += 2;
    switch (e) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        std::uint32_t cp = 0;
        if (!read_hex4(i, &cp)) return std::nullopt;
        i += 4;
        // A low surrogate with no high one before it is rejected.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          std::uint32_t low = 0;
          if (i + 2 > body.size() || body[i] != '\\' || body[i + 1] != 'u' ||
              !read_hex4(i + 2, &low) || low < 0xDC00 || low > 0xDFFF)
            return std::nullopt;
          i += 6;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, cp);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  // Escapes always yield valid UTF-8, so this catches bad bytes copied raw from the input.
  if (!valid_utf8(out)) return std::nullopt;
  return out;
}

void append_quoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const auto u = static_cast<unsigned char>(c);
    // Plain bytes, including UTF-8 bytes of 0x80 and above, are copied in runs. i is set to the
    // run's last byte because the loop increments it.
    if (plain_char(c) && u != 0x7F) {
      std::size_t end = i + 1;
      while (end < s.size() && plain_char(s[end]) && s[end] != 0x7F) ++end;
      out.append(s.data() + i, end - i);
      i = end - 1;
    } else if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < 0x20 || u == 0x7F) {
      out += "\\u00";
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

}  // namespace quellmar::relay::json
