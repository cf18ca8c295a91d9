#pragma once
#include <span>
#include <string_view>

#include "core/pages/page_table.hpp"

namespace quellmar::pages {

// P, then P + ".html", then P + "/index.html", else the start page. Never null for a
// table that holds "/index.html"; null only for a table without a start page.
const PageEntry* find_page(std::span<const PageEntry> table, std::string_view path);

}  // namespace quellmar::pages
