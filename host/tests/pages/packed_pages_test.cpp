/*
 * Checks Brotli packing of page text and, in builds with QUELLMAR_HAVE_BUILTIN_PAGES, the
 * compiled-in page table. brotli_decompress takes the largest allowed text size and returns a
 * result that tests false on truncated, oversized or trailing-byte input. Each table entry is
 * checked so that its stored script hashes match the decompressed text.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/pages/brotli_text.hpp"
#include "core/pages/content_policy.hpp"
#include "core/pages/page_lookup.hpp"
#include "core/pages/script_hashes.hpp"

namespace quellmar::pages {
namespace {

TEST(Brotli, RoundTripsTextIncludingMultibyteCharacters) {
  std::string text = "QUELLMAR \u2014 ";
  for (int i = 0; i < 2000; ++i) text += "regel " + std::to_string(i) + " \u00e9\u00e8 <script>x</script>\n";
  const auto packed = brotli_compress(text);
  ASSERT_FALSE(packed.empty());
  // The highly repetitive text must shrink below a quarter of its size.
  EXPECT_LT(packed.size(), text.size() / 4);
  EXPECT_EQ(brotli_decompress(packed, text.size()), text);
}

TEST(Brotli, RefusesTruncatedCorruptedOrOversizedStreams) {
  const std::string text(5000, 'a');
  auto packed = brotli_compress(text);
  auto truncated = packed;
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(brotli_decompress(truncated, text.size()));
  // A limit one below the true size is refused, so the limit is an inclusive maximum.
  EXPECT_FALSE(brotli_decompress(packed, text.size() - 1));  // larger than allowed
  auto trailing = packed;
  trailing.push_back(0);
  EXPECT_FALSE(brotli_decompress(trailing, text.size()));
  // Empty text round-trips with a limit of 0.
  EXPECT_EQ(brotli_decompress(brotli_compress(""), 0), "");
}

#ifdef QUELLMAR_HAVE_BUILTIN_PAGES
// The compiled-in table: both pages decompress to their recorded size and the stored
// hashes are exactly the hashes of the served text's inline scripts.
TEST(BuiltinPages, TableHoldsBothPagesWithMatchingHashes) {
  const auto table = builtin_pages();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].path, "/index.html");
  EXPECT_EQ(table[1].path, "/relay-feed.html");
  for (const auto& entry : table) {
    const auto text = brotli_decompress(entry.brotli, entry.text_size);
    ASSERT_TRUE(text) << entry.path;
    EXPECT_EQ(text->size(), entry.text_size);
    const auto scripts = inline_scripts(*text);
    ASSERT_EQ(scripts.size(), entry.script_hashes.size()) << entry.path;
    for (std::size_t i = 0; i < scripts.size(); ++i) EXPECT_EQ(csp_hash_source(scripts[i]), entry.script_hashes[i]);
    EXPECT_NE(text->find(kStyleNoncePlaceholder), std::string::npos) << "style elements carry the placeholder";
  }
  // Extensionless and root requests resolve as in the lookup rules.
  EXPECT_EQ(find_page(table, "/relay-feed")->path, "/relay-feed.html");
  EXPECT_EQ(find_page(table, "/")->path, "/index.html");
}
#endif

}  // namespace
}  // namespace quellmar::pages
