#pragma once
// One response's page text and Content-Security-Policy header.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/pages/page_table.hpp"

namespace quellmar::pages {

struct ServedPage {
  std::string text;
  std::string policy;
};

// Draws one nonce; nullopt when no random number can be had.
using NonceSource = std::function<std::optional<std::uint64_t>()>;
std::optional<std::uint64_t> os_nonce();

// Replaces every style-nonce placeholder in `text` with a fresh nonce and builds the
// policy: nonce sources added to style-src, the page's script hashes to script-src
// ('self' added to either when missing). nullopt when a nonce cannot be drawn: a page
// without working nonces would lose its styles, so no page is served then.
std::optional<ServedPage> build_served_page(std::string text, std::span<const std::string_view> script_hashes,
                                            std::string_view configured_policy, const NonceSource& nonce);

// Decompresses `entry` and builds its response (nullopt on a broken entry or nonce failure).
std::optional<ServedPage> serve_page(const PageEntry& entry, std::string_view configured_policy,
                                     const NonceSource& nonce = os_nonce);

}  // namespace quellmar::pages
