#pragma once
// A strict, allocation-light JSON reader for relay frames. The relay never
// needs a document tree: it checks that a frame is one well-formed object,
// looks at a few top-level members and forwards the rest byte for byte.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::relay::json {

enum class Kind { Object, Array, String, Number, True, False, Null };

struct Member {
  std::string key;       // decoded member name
  std::string_view raw;  // the value's exact text, no surrounding blanks
  Kind kind;
};

// Top-level members of `text` when it is exactly one JSON object, in order
// of appearance; nullopt for anything else, including nesting deeper than
// `max_depth`.
std::optional<std::vector<Member>> scan_object(std::string_view text, int max_depth = 32);

// Last member called `key` (JSON.parse keeps the last of duplicates).
const Member* find(const std::vector<Member>& members, std::string_view key);

// Decodes the raw text of a JSON string value (quotes included) to UTF-8.
// Fails on invalid UTF-8 and on unpaired surrogate escapes.
std::optional<std::string> decode_string(std::string_view raw);

// Appends `s` as a quoted JSON string. `s` must be valid UTF-8.
void append_quoted(std::string& out, std::string_view s);

}  // namespace quellmar::relay::json
