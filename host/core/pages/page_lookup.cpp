/*
 * Resolves a request path to a page entry by exact linear matches over the table.
 */
#include "core/pages/page_lookup.hpp"

#include <string>

namespace quellmar::pages {
namespace {

const PageEntry* exact(std::span<const PageEntry> table, std::string_view path) {
  for (const auto& entry : table) {
    if (entry.path == path) return &entry;
  }
  return nullptr;
}

}  // namespace

const PageEntry* find_page(std::span<const PageEntry> table, std::string_view path) {
  // The query and fragment never take part in the lookup.
  path = path.substr(0, path.find_first_of("?#"));
  const std::string p(path);
  // Example: "/docs?x=1" becomes "/docs", then "/docs", "/docs.html" and "/docs/index.html" are
  // tried in turn before the start page.
  for (const std::string& candidate : {p, p + ".html", p + "/index.html"}) {
    if (const auto* entry = exact(table, candidate)) return entry;
  }
  return exact(table, "/index.html");
}

}  // namespace quellmar::pages
