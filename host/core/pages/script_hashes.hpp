#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::pages {

// The text of each inline script element (no src attribute), in document order,
// exactly as it stands between the opening tag and "</script>".
std::vector<std::string_view> inline_scripts(std::string_view html);

// "'sha256-" + base64(SHA-256(text)) + "'".
std::string csp_hash_source(std::string_view script_text);

}  // namespace quellmar::pages
