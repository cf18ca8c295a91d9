#pragma once
// A small page table built in the test, the same way the packer builds the real one.
#include <string>
#include <vector>

#include "core/pages/brotli_text.hpp"
#include "core/pages/page_table.hpp"
#include "core/pages/script_hashes.hpp"

namespace quellmar::pages::testing {

struct FixturePage {
  std::string path;
  std::string text;
  std::vector<std::uint8_t> packed;
  std::vector<std::string> hash_storage;
  std::vector<std::string_view> hashes;

  FixturePage(std::string p, std::string t) : path(std::move(p)), text(std::move(t)), packed(brotli_compress(text)) {
    for (const auto script : inline_scripts(text)) hash_storage.push_back(csp_hash_source(script));
    for (const auto& h : hash_storage) hashes.emplace_back(h);
  }
  PageEntry entry() const { return {path, packed, text.size(), hashes}; }
};

}  // namespace quellmar::pages::testing
