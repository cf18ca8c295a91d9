/*
 * Tests how a served page's Content-Security-Policy is built from its text: inline scripts are
 * found and hashed, each style nonce placeholder becomes a fresh decimal nonce, and both are
 * merged into the configured directives. serve_page takes a FixturePage entry and the configured
 * policy. build_served_page takes raw text, hash sources, a policy string and a nonce source, so
 * tests can fix or withhold the nonce. When the nonce source gives nothing, no page is produced.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/app_config.hpp"
#include "core/pages/content_policy.hpp"
#include "core/pages/script_hashes.hpp"
#include "fixture_pages.hpp"

namespace quellmar::pages {
namespace {

using testing::FixturePage;

// Covers the cases inline_scripts must tell apart: a src script with an empty body that must not
// count, a module script whose whitespace must survive, and an upper-case tag that must still
// count.
const std::string kPage =
    "<html><head><style nonce=\"QUELLMAR_STYLE_NONCE\">a{}</style>"
    "<script>window.one = 1;</script></head><body>"
    "<style nonce=\"QUELLMAR_STYLE_NONCE\">b{}</style>"
    "<script src=\"/x.js\"></script>"
    "<script type=\"module\">\n  window.two = 2;\n</script>"
    "<SCRIPT>window.three=3</SCRIPT></body></html>";

// Returns the text from "name " up to, but not including, the next ';', or the rest of the policy
// if none follows. For example, "img-src" in "default-src 'self'; img-src data:;" gives "img-src
// data:"; an absent name gives "".
std::string directive(const std::string& policy, const std::string& name) {
  const auto start = policy.find(name + " ");
  if (start == std::string::npos) return {};
  return policy.substr(start, policy.find(';', start) - start);
}

// Collects capture group 1 of every match in document order, so each pattern passed in needs a
// group.
std::vector<std::string> matches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1].str());
  }
  return found;
}

TEST(InlineScripts, FindsEachInlineScriptExactlyInDocumentOrder) {
  const auto scripts = inline_scripts(kPage);
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0], "window.one = 1;");
  EXPECT_EQ(scripts[1], "\n  window.two = 2;\n");  // nothing trimmed or normalised
  EXPECT_EQ(scripts[2], "window.three=3");
}

TEST(InlineScripts, HashSourceIsBase64Sha256WithPadding) {
  // SHA-256("") = e3b0c442…; its base64 is the well-known value below.
  EXPECT_EQ(csp_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(csp_hash_source("alert(1)"), "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='");
}

TEST(ContentPolicy, EachStyleElementGetsItsOwnFreshNonce) {
  FixturePage page{"/index.html", kPage};
  const auto first = serve_page(page.entry(), config::configured_policy());
  const auto second = serve_page(page.entry(), config::configured_policy());
  ASSERT_TRUE(first && second);

  // Nonces are digits only. Capturing them from the attributes and from the 'nonce-' sources lets
  // the test compare them in order.
  const auto text_nonces = matches(first->text, "nonce=\"([0-9]+)\"");
  const auto policy_nonces = matches(first->policy, "'nonce-([0-9]+)'");
  ASSERT_EQ(text_nonces.size(), 2u);
  EXPECT_EQ(policy_nonces, text_nonces);
  EXPECT_NE(text_nonces[0], text_nonces[1]);
  EXPECT_EQ(first->text.find("QUELLMAR_STYLE_NONCE"), std::string::npos);

  const auto again = matches(second->text, "nonce=\"([0-9]+)\"");
  // Only the first nonce of the first serve is checked against the second serve's set.
  EXPECT_EQ(std::set<std::string>(again.begin(), again.end()).count(text_nonces[0]), 0u);
}

TEST(ContentPolicy, ScriptSourceHoldsOneHashPerInlineScriptOfTheServedText) {
  FixturePage page{"/index.html", kPage};
  const auto served = serve_page(page.entry(), config::configured_policy());
  ASSERT_TRUE(served);
  // Hashes are paired by index with scripts re-extracted from the served text, so the policy must
  // list one hash per inline script, in document order.
  const auto hashes = matches(directive(served->policy, "script-src"), "('sha256-[^']+')");
  const auto scripts = inline_scripts(served->text);
  ASSERT_EQ(hashes.size(), scripts.size());
  for (std::size_t i = 0; i < scripts.size(); ++i) EXPECT_EQ(hashes[i], csp_hash_source(scripts[i]));
}

TEST(ContentPolicy, DirectivesKeepTheConfiguredSourcesAndGainPageSources) {
  FixturePage page{"/index.html", kPage};
  const auto served = serve_page(page.entry(), config::configured_policy());
  ASSERT_TRUE(served);
  const std::string& p = served->policy;
  EXPECT_EQ(directive(p, "default-src"), "default-src 'self'");
  // The configured sources come first; page hashes follow 'unsafe-inline'.
  EXPECT_TRUE(directive(p, "script-src").starts_with("script-src 'self' 'unsafe-inline' 'sha256-"));
  EXPECT_TRUE(directive(p, "style-src").starts_with("style-src 'self' 'unsafe-inline' 'nonce-"));
  EXPECT_EQ(directive(p, "img-src"), "img-src 'self' data: blob:");
  EXPECT_EQ(directive(p, "font-src"), "font-src 'self' data:");
  EXPECT_EQ(directive(p, "frame-ancestors"), "frame-ancestors 'none'");
  EXPECT_EQ(directive(p, "base-uri"), "base-uri 'self'");
  const auto connect = directive(p, "connect-src");
  EXPECT_TRUE(connect.starts_with("connect-src 'self' "));
  EXPECT_TRUE(connect.ends_with(" wss: ws:"));
  EXPECT_NE(connect.find(".onion"), std::string::npos);
  // 'self' appears once per directive even though it was added "unless present".
  EXPECT_EQ(matches(directive(p, "script-src"), "('self')").size(), 1u);
  // Eight directives, each ended by ";".
  EXPECT_EQ(std::count(p.begin(), p.end(), ';'), 8);
}

// Traces the merge rule. 'self' is appended to script-src after 'none', then the hash. img-src
// stays as configured because the page adds nothing to it. style-src, which is absent from the
// config, is appended at the end with 'self' and the stub's nonce 7.
TEST(ContentPolicy, SelfIsAddedWhenTheConfiguredDirectiveLacksIt) {
  const std::string_view hashes[] = {"'sha256-abc='"};
  const auto served = build_served_page("<style nonce=\"QUELLMAR_STYLE_NONCE\"></style>", hashes,
                                        "script-src 'none'; img-src data:;", [] { return std::optional<std::uint64_t>(7); });
  ASSERT_TRUE(served);
  EXPECT_EQ(served->policy, "script-src 'none' 'self' 'sha256-abc='; img-src data:; style-src 'self' 'nonce-7';");
}

// With nothing to add, even a directive lacking 'self' is left alone, so 'self' is added only
// alongside page sources.
TEST(ContentPolicy, PageWithoutStylesOrScriptsKeepsThePolicyAsConfigured) {
  const auto served = build_served_page("<p>plain</p>", {}, "default-src 'self'; style-src 'unsafe-inline';",
                                        [] { return std::optional<std::uint64_t>(1); });
  ASSERT_TRUE(served);
  EXPECT_EQ(served->policy, "default-src 'self'; style-src 'unsafe-inline';");
  EXPECT_EQ(served->text, "<p>plain</p>");
}

// An empty optional from the nonce source refuses the whole page rather than serving it without a
// nonce.
TEST(ContentPolicy, NoPageWhenNoNonceCanBeDrawn) {
  const auto served = build_served_page("<style nonce=\"QUELLMAR_STYLE_NONCE\"></style>", {}, "style-src 'self';",
                                        [] { return std::optional<std::uint64_t>(); });
  EXPECT_FALSE(served);
}

// UINT64_MAX must appear as all 20 decimal digits, with no truncation or sign.
TEST(ContentPolicy, NonceIsTheDecimalFormOfTheWhole64BitNumber) {
  const auto served = build_served_page("<style nonce=\"QUELLMAR_STYLE_NONCE\"></style>", {}, "style-src 'self';",
                                        [] { return std::optional<std::uint64_t>(UINT64_MAX); });
  ASSERT_TRUE(served);
  EXPECT_EQ(served->text, "<style nonce=\"18446744073709551615\"></style>");
}

// origin_of drops the path and query. http_origin_of maps wss to https and ws to http, keeping the
// port. Unparsable input gives "".
TEST(RelayOrigins, DerivedFromTheConfiguredAddresses) {
  EXPECT_EQ(config::origin_of("wss://relay.example.org/ws?x"), "wss://relay.example.org");
  EXPECT_EQ(config::http_origin_of("wss://relay.example.org:8443/ws"), "https://relay.example.org:8443");
  EXPECT_EQ(config::http_origin_of("ws://localhost:8080"), "http://localhost:8080");
  EXPECT_EQ(config::origin_of("not a url"), "");
}

}  // namespace
}  // namespace quellmar::pages
