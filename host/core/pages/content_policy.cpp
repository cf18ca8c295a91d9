/*
 * Builds a page response: each style-nonce placeholder in the text becomes a fresh decimal nonce,
 * and the configured policy is parsed into directives, extended with those nonces under style-src
 * and the page's script hashes under script-src, then written back out. serve_page first
 * decompresses a stored entry and insists on its recorded size.
 */
#include "core/pages/content_policy.hpp"

#include <algorithm>
#include <vector>

#include "core/crypto/os_random.hpp"
#include "core/pages/brotli_text.hpp"

namespace quellmar::pages {
namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Splits on spaces, tabs, CR and LF; runs of separators yield no empty words.
std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto start = text.find_first_not_of(" \t\r\n", pos);
    if (start == std::string_view::npos) break;
    const auto end = text.find_first_of(" \t\r\n", start);
    words.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    pos = end == std::string_view::npos ? text.size() : end;
  }
  return words;
}

// Splits on ';' and then on whitespace; the first word names the directive and the rest are its
// sources. Empty segments, as from a trailing ';', are dropped.
std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  std::size_t pos = 0;
  while (pos <= policy.size()) {
    const auto end = policy.find(';', pos);
    auto words = split_words(policy.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    if (!words.empty()) {
      Directive d{words.front(), {}};
      d.sources.assign(words.begin() + 1, words.end());
      directives.push_back(std::move(d));
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return directives;
}

// Returns the first directive of that name, appending an empty one at the end when none exists.
Directive& directive(std::vector<Directive>& directives, std::string_view name) {
  for (auto& d : directives) {
    if (d.name == name) return d;
  }
  directives.push_back({std::string(name), {}});
  return directives.back();
}

void add_sources(Directive& d, const std::vector<std::string>& extra) {
  if (std::find(d.sources.begin(), d.sources.end(), "'self'") == d.sources.end()) d.sources.emplace_back("'self'");
  d.sources.insert(d.sources.end(), extra.begin(), extra.end());
}

}  // namespace

std::optional<std::uint64_t> os_nonce() {
  std::uint64_t value = 0;
  if (!crypto::os_random_u64(value)) return std::nullopt;
  return value;
}

std::optional<ServedPage> build_served_page(std::string text, std::span<const std::string_view> script_hashes,
                                            std::string_view configured_policy, const NonceSource& nonce) {
  std::vector<std::string> nonce_sources;
  for (std::size_t at = text.find(kStyleNoncePlaceholder); at != std::string::npos;
       at = text.find(kStyleNoncePlaceholder, at)) {
    const auto value = nonce();
    if (!value) return std::nullopt;
    const std::string digits = std::to_string(*value);
    text.replace(at, kStyleNoncePlaceholder.size(), digits);
    // The search resumes after the inserted digits, so a nonce is never rescanned, and each
    // placeholder gets its own draw.
    at += digits.size();
    nonce_sources.push_back("'nonce-" + digits + "'");
  }

  auto directives = parse_policy(configured_policy);
  if (!nonce_sources.empty()) add_sources(directive(directives, "style-src"), nonce_sources);
  if (!script_hashes.empty()) {
    add_sources(directive(directives, "script-src"), {script_hashes.begin(), script_hashes.end()});
  }

  // Example: "default-src 'none'; style-src 'self'" with one nonce 42 and no hashes becomes
  // "default-src 'none'; style-src 'self' 'nonce-42';".
  std::string policy;
  for (const auto& d : directives) {
    if (!policy.empty()) policy += ' ';
    policy += d.name;
    for (const auto& s : d.sources) policy += ' ' + s;
    policy += ';';
  }
  return ServedPage{std::move(text), std::move(policy)};
}

std::optional<ServedPage> serve_page(const PageEntry& entry, std::string_view configured_policy,
                                     const NonceSource& nonce) {
  auto text = brotli_decompress(entry.brotli, entry.text_size);
  // The decompressor is capped at text_size and the exact size is then required, so a truncated or
  // oversized entry serves nothing.
  if (!text || text->size() != entry.text_size) return std::nullopt;
  return build_served_page(std::move(*text), entry.script_hashes, configured_policy, nonce);
}

}  // namespace quellmar::pages
