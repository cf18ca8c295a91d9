/*
 * Finds inline script elements in HTML by case-insensitive text search and turns script text into
 * CSP hash sources. Positions found in the lowercased copy also index the original, since per-byte
 * tolower keeps the length, so the returned views point into the caller's html and live only as
 * long as it does.
 */
#include "core/pages/script_hashes.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>

namespace quellmar::pages {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool has_src_attribute(std::string_view tag) {
  const std::string t = lower(tag);
  for (std::size_t at = t.find("src"); at != std::string::npos; at = t.find("src", at + 1)) {
    // A match counts as the attribute name only when it is preceded by whitespace and followed by
    // '=' or whitespace, so "data-src" and "srcset" do not count.
    const bool starts_name = at > 0 && std::isspace(static_cast<unsigned char>(t[at - 1]));
    const std::size_t after = at + 3;
    const bool ends_name = after < t.size() && (t[after] == '=' || std::isspace(static_cast<unsigned char>(t[after])));
    if (starts_name && ends_name) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string_view> inline_scripts(std::string_view html) {
  std::vector<std::string_view> scripts;
  const std::string lowered = lower(html);
  std::size_t pos = 0;
  while ((pos = lowered.find("<script", pos)) != std::string::npos) {
    const char after = pos + 7 < lowered.size() ? lowered[pos + 7] : '\0';
    // Only "<script" followed by '>' or whitespace opens a script element, which skips names like
    // "<scripts".
    if (after != '>' && !std::isspace(static_cast<unsigned char>(after))) {
      pos += 7;
      continue;
    }
    const std::size_t tag_end = lowered.find('>', pos);
    if (tag_end == std::string::npos) break;
    const std::size_t close = lowered.find("</script", tag_end + 1);
    if (close == std::string::npos) break;
    if (!has_src_attribute(html.substr(pos, tag_end - pos))) {
      scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    }
    // Skips past "</script"; an element without a closing tag ends the scan.
    pos = close + 8;
  }
  return scripts;
}

std::string csp_hash_source(std::string_view script_text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(script_text.data()), script_text.size(), digest);
  // 32 digest bytes encode to 44 base64 characters plus the NUL that EVP_EncodeBlock writes; n
  // excludes that NUL.
  unsigned char b64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  const int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<const char*>(b64), static_cast<std::size_t>(n)) + "'";
}

}  // namespace quellmar::pages
