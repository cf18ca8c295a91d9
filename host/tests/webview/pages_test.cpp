/*
 * Tests the compiled-in pages through the single window that BuiltinPages opens for the whole
 * suite. Each test loads the start URI, or a path under it, with driver().load and then probes the
 * live page with eval, which runs an async script body and hands back its result as JSON. The
 * tests cover path routing, inline scripts and the nonced style, the policy that blocks injected
 * script, handlers, eval, style, foreign frames and fetches, and the browser APIs that need a
 * secure context. The last test builds its own one-page table and driver instead of the shared
 * one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../pages/fixture_pages.hpp"
#include "main_table.hpp"

namespace quellmar::testing {
namespace {

using BuiltinPageLoads = BuiltinPages;

// One routing case: the path after the start URI, and the id of an element whose presence proves
// which page was served.
struct PageCase {
  const char* path;
  const char* marker;  // an element id only that page has
};

// An empty path, index.html, manifest.json and any unknown path all render the landing page, and
// relay-feed is reached with or without ".html". ASSERT inside the loop stops at the first path
// that fails to load.
TEST_F(BuiltinPageLoads, EveryPathYieldsItsPage) {
  const PageCase cases[] = {
      {"", "landing"},          {"index.html", "landing"},       {"relay-feed", "feed-status"},
      {"relay-feed.html", "feed-status"}, {"manifest.json", "landing"}, {"no/such/page", "landing"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(driver().load(kStart + c.path)) << c.path;
    // The double negation turns the element or null into a boolean, so the value compares directly
    // against JSON true.
    const auto r = eval(std::string("return !!document.getElementById('") + c.marker + "');");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, true) << c.path;
  }
}

TEST_F(BuiltinPageLoads, InlineScriptsRunAndStylesApply) {
  ASSERT_TRUE(driver().load(kStart));
  // The page's own inline scripts must have defined the relay address as a string and the ML-KEM
  // global before the probe runs.
  const auto r = eval(R"(
    return {
      relay: typeof window._QUELLMAR_RELAY,
      mlkem: !!(window.mlkem && window.mlkem.ml_kem768),
      // Tailwind's rules arrive through a nonced style element.
      styled: getComputedStyle(document.body).backgroundColor,
      violations: performance.getEntriesByType ? 0 : 0,
    };)");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["relay"], "string");
  EXPECT_EQ(r.value["mlkem"], true);
  // An exact colour is checked because body has a transparent background by default, so only the
  // page's nonced stylesheet can produce this value.
  EXPECT_EQ(r.value["styled"], "rgb(11, 13, 16)");
}

TEST_F(BuiltinPageLoads, ScriptsAndStylesNotAdmittedByThePolicyAreBlocked) {
  ASSERT_TRUE(driver().load(kStart));
  // The listener is attached before any injection so that every violation report is caught. There
  // are four attempts: a script element, an inline onclick, eval and a style element. The 100 ms
  // wait gives the reports, which are sent asynchronously, time to arrive.
  const auto r = eval(R"(
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
    const s = document.createElement('script');
    s.textContent = 'window.__injected = 1;';
    document.body.appendChild(s);
    const div = document.createElement('div');
    div.setAttribute('onclick', 'window.__clicked = 1');
    document.body.appendChild(div);
    div.click();
    let evalWorked = false;
    try { evalWorked = eval('1') === 1; } catch (e) {}
    const st = document.createElement('style');
    st.textContent = 'body { color: rgb(1, 2, 3) !important; }';
    document.head.appendChild(st);
    await new Promise((r) => setTimeout(r, 100));
    return { injected: window.__injected === 1, clicked: window.__clicked === 1, evalWorked,
             color: getComputedStyle(document.body).color, violations };)");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["injected"], false);
  EXPECT_EQ(r.value["clicked"], false);
  EXPECT_EQ(r.value["evalWorked"], false);
  // Only the injected colour matters here, so the check is inequality rather than some expected
  // colour.
  EXPECT_NE(r.value["color"], "rgb(1, 2, 3)");
  // At least three of the four attempts must have been reported as violations.
  EXPECT_GE(r.value["violations"].size(), 3u);
}

TEST_F(BuiltinPageLoads, SecureContextWithCryptoStorageAndSessionStorage) {
  ASSERT_TRUE(driver().load(kStart));
  // crypto.subtle exists only in a secure context, so generating and exporting a key already
  // proves the scheme is treated as secure. The IndexedDB open is wrapped in a promise that
  // resolves on success and rejects on error.
  const auto r = eval(R"(
    const key = await crypto.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, ['deriveBits']);
    const raw = new Uint8Array(await crypto.subtle.exportKey('raw', key.publicKey));
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new Uint8Array(0)));
    sessionStorage.setItem('probe', 'ja');
    const db = await new Promise((resolve, reject) => {
      const req = indexedDB.open('probe-db', 1);
      req.onupgradeneeded = () => req.result.createObjectStore('s');
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
    db.close();
    return { secure: window.isSecureContext, rawLen: raw.length, first: raw[0], digest0: digest[0],
             session: sessionStorage.getItem('probe'), origin: location.origin };)");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["secure"], true);
  // A raw P-256 public key is the uncompressed point: one prefix byte 0x04 followed by two 32-byte
  // coordinates, 1 + 32 + 32 = 65.
  EXPECT_EQ(r.value["rawLen"], 65);
  EXPECT_EQ(r.value["first"], 4);
  // The first byte of the SHA-256 digest of the empty input, which the standard fixes.
  EXPECT_EQ(r.value["digest0"], 0xe3);
  EXPECT_EQ(r.value["session"], "ja");
}

TEST_F(BuiltinPageLoads, ForeignFramesAndRequestsAreRefused) {
  ASSERT_TRUE(driver().load(kStart));
  // The report uses effectiveDirective, so a blocked frame reports "frame-src". The 200 ms wait
  // lets the frame attempt and its report complete.
  const auto r = eval(R"(
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
    const frame = document.createElement('iframe');
    frame.src = 'https://example.org/';
    document.body.appendChild(frame);
    let fetched = 'no';
    try { await fetch('https://example.org/data'); fetched = 'yes'; } catch (e) { fetched = 'refused'; }
    await new Promise((r) => setTimeout(r, 200));
    return { violations, fetched };)");
  ASSERT_TRUE(r.ok) << r.error;
  // A fetch the policy blocks rejects its promise, so the catch branch records "refused".
  EXPECT_EQ(r.value["fetched"], "refused");
  const auto& v = r.value["violations"];
  // On failure, dump() prints every directive that was reported.
  EXPECT_NE(std::find(v.begin(), v.end(), "frame-src"), v.end()) << v.dump();
}

// A page whose table lists only the first of its two inline scripts: the second must
// not run, which shows that the hashes in the header are what admits scripts.
TEST(FixturePage, InlineScriptWithoutHashInTheHeaderIsBlocked) {
  // This test builds its own driver, so it checks the display itself instead of relying on the
  // suite fixture.
  ASSERT_TRUE(ensure_gtk()) << "no display: run under Xvfb";
  pages::testing::FixturePage page{
      "/index.html",
      "<!DOCTYPE html><html><head><style nonce=\"QUELLMAR_STYLE_NONCE\">body{margin:3px}</style>"
      "<script>window.bridgeAtFirstLine = typeof window.quellmar;</script></head>"
      "<body><script>window.second = 2;</script></body></html>"};
  page.hashes.resize(1);
  // A table with only this page. The test relies on the start URI reaching its /index.html entry.
  const pages::PageEntry table[] = {page.entry()};
  // A separate window from the suite's shared one, destroyed when the test ends.
  WebViewDriver driver(table);
  ASSERT_TRUE(driver.load(kStart));
  const auto r = driver.run(
      "return { first: window.bridgeAtFirstLine, second: window.second === 2,"
      " margin: getComputedStyle(document.body).marginTop };");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["first"], "object");  // the bridge exists before page script runs
  // The unadmitted second script never assigned window.second, so the comparison with 2 is false.
  EXPECT_EQ(r.value["second"], false);
  EXPECT_EQ(r.value["margin"], "3px");    // the nonced style element applies
}

}  // namespace
}  // namespace quellmar::testing
