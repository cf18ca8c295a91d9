/*
 * Checks how find_page maps request paths onto a three-page table built from FixturePage entries.
 * Each LookupCase pairs a request with the expected page path. The cases show that query and
 * fragment are ignored, that an extensionless path finds the .html page or a folder's index.html,
 * that matching is case sensitive, and that unknown paths, traversal included, fall back to
 * /index.html.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/pages/page_lookup.hpp"
#include "fixture_pages.hpp"

namespace quellmar::pages {
namespace {

using testing::FixturePage;

struct LookupCase {
  const char* request;
  const char* expected;
};

class PageLookup : public ::testing::TestWithParam<LookupCase> {
protected:
  // Declared before table_ because members initialise in declaration order and table_ is built
  // from their entry().
  FixturePage index_{"/index.html", "<p>start</p>"};
  FixturePage feed_{"/relay-feed.html", "<p>feed</p>"};
  FixturePage docs_{"/docs/index.html", "<p>docs</p>"};
  std::vector<PageEntry> table_{index_.entry(), feed_.entry(), docs_.entry()};
};

TEST_P(PageLookup, FindsThePageByTheLookupRule) {
  const auto* page = find_page(table_, GetParam().request);
  // Asserted so a null result is never dereferenced below.
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->path, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, PageLookup,
                         ::testing::Values(LookupCase{"/index.html", "/index.html"},
                                           LookupCase{"/", "/index.html"},
                                           LookupCase{"", "/index.html"},
                                           LookupCase{"/relay-feed", "/relay-feed.html"},
                                           LookupCase{"/relay-feed.html", "/relay-feed.html"},
                                           LookupCase{"/relay-feed?x=1#top", "/relay-feed.html"},
                                           LookupCase{"/docs", "/docs/index.html"},
                                           LookupCase{"/manifest.json", "/index.html"},
                                           LookupCase{"/../../etc/passwd", "/index.html"},
                                           LookupCase{"/RELAY-FEED", "/index.html"}));

// Without /index.html there is no fallback, so unknown paths give nullptr while known ones still
// resolve.
TEST(PageLookupTable, TableWithoutStartPageGivesNothingForUnknownPaths) {
  FixturePage feed{"/relay-feed.html", "x"};
  std::vector<PageEntry> table{feed.entry()};
  EXPECT_EQ(find_page(table, "/nope"), nullptr);
  EXPECT_NE(find_page(table, "/relay-feed"), nullptr);
}

}  // namespace
}  // namespace quellmar::pages
