// The built-in client in the real web view: WebCrypto and the ML-KEM module work in
// WebKitGTK, and two windows hold a conversation by copying a packet across.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "main_table.hpp"

namespace quellmar::testing {
namespace {

// True once the identity card holds a complete post-quantum bundle.
const std::string kIdentityReady = R"((() => {
  let b; try { b = JSON.parse(document.getElementById('my-key-prev').dataset.full || ''); } catch { return false; }
  return /^04[0-9a-f]{128}$/.test(b.ecdh) && /^[0-9a-f]{2368}$/.test(b.mlkem || '')
    && document.getElementById('pq-badge').style.display === 'inline-flex'
    && typeof window.mlkem?.ml_kem768?.encapsulate === 'function'; })())";

// Test probes: the closed message root and the last text put on the clipboard.
const std::string kProbes = R"((() => {
  const attach = Element.prototype.attachShadow;
  Element.prototype.attachShadow = function (init) {
    const root = attach.call(this, init);
    if (this.id === 'msgs-host') window.__msgsRoot = root;
    return root;
  };
  if (navigator.clipboard) navigator.clipboard.writeText = (t) => { window.__clip = String(t); return Promise.resolve(); };
})();)";

// The probes are added as a start script before load, so attachShadow is wrapped before the page
// creates the msgs-host root. EXPECT is used because ASSERT cannot appear in a function that
// returns a value; a failing caller still receives the driver.
std::unique_ptr<WebViewDriver> open_client() {
  auto driver = std::make_unique<WebViewDriver>(pages::builtin_pages());
  driver->add_start_script(kProbes);
  EXPECT_TRUE(driver->load(kStart));
  EXPECT_TRUE(driver->wait_for(kIdentityReady)) << "no post-quantum identity";
  return driver;
}

// Gives "" when the script fails, which callers check.
std::string bundle_of(WebViewDriver& d) {
  const auto r = d.run("return document.getElementById('my-key-prev').dataset.full;");
  return r.ok ? r.value.get<std::string>() : "";
}

// Follows the UI order. The synthetic input event lets the page's listeners see the key, and the
// safety confirmation must be clicked before the message input is enabled. An ASSERT here returns
// only from this helper, not from the calling test.
void connect_to(WebViewDriver& d, const std::string& bundle) {
  const auto r = d.run("document.getElementById('open-app-btn').click();"
                       "document.getElementById('new-btn').click();"
                       "const key = document.getElementById('peer-key');"
                       "key.value = " + nlohmann::json(bundle).dump() + ";"
                       "key.dispatchEvent(new Event('input', { bubbles: true }));"
                       "document.getElementById('conn-btn').click(); return true;");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(d.wait_for("document.getElementById('chat-head').style.display !== 'none' && "
                         "document.getElementById('safety-ok-btn')"));
  ASSERT_TRUE(d.run("document.getElementById('safety-ok-btn').click(); return true;").ok);
  ASSERT_TRUE(d.wait_for("!document.getElementById('msg-inp').disabled"));
}

TEST(HostClient, BuildsAPostQuantumIdentity) {
  ASSERT_TRUE(ensure_gtk()) << "no display: run under Xvfb";
  auto client = open_client();
  const auto r = client->run("return JSON.parse(document.getElementById('my-key-prev').dataset.full);");
  ASSERT_TRUE(r.ok) << r.error;
  // 130 hex digits are a 65-byte uncompressed point starting with 04; 2368 hex digits are 1184
  // bytes, the ML-KEM-768 public key size.
  EXPECT_EQ(r.value["ecdh"].get<std::string>().size(), 130u);
  EXPECT_EQ(r.value["mlkem"].get<std::string>().size(), 2368u);
  EXPECT_FALSE(r.value["nick"].get<std::string>().empty());
}

TEST(HostClient, TwoWindowsExchangeAPacketByCopyAndPaste) {
  ASSERT_TRUE(ensure_gtk()) << "no display: run under Xvfb";
  auto a = open_client();
  auto b = open_client();
  const std::string bundle_a = bundle_of(*a);
  const std::string bundle_b = bundle_of(*b);
  ASSERT_FALSE(bundle_a.empty());
  // Each window is given the other's bundle, so both sides open the same conversation.
  connect_to(*a, bundle_b);
  connect_to(*b, bundle_a);

  // Multibyte characters and HTML tags: equality with textContent later shows the tags are
  // displayed as text, not markup.
  const std::string message = "Hallo vanuit WebKit \u2014 \u00e9\u00e9n <b>test</b>";
  // An Enter keydown on the input sends the message.
  ASSERT_TRUE(a->run("const inp = document.getElementById('msg-inp'); inp.value = " + nlohmann::json(message).dump() +
                     "; inp.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));"
                     "return true;")
                  .ok);
  ASSERT_TRUE(a->wait_for("window.__msgsRoot && window.__msgsRoot.querySelectorAll('.copy-btn').length > 0"));
  // The last copy button is clicked; the 50 ms wait lets the stubbed clipboard write land in
  // __clip.
  const auto packet = a->run("const b = [...window.__msgsRoot.querySelectorAll('.copy-btn')].pop(); b.click();"
                             "await new Promise((r) => setTimeout(r, 50)); return window.__clip || '';");
  ASSERT_TRUE(packet.ok) << packet.error;
  // Parsing with exceptions off yields a discarded value on bad input, which fails the is_object
  // check.
  const auto parsed = nlohmann::json::parse(packet.value.get<std::string>(), nullptr, false);
  ASSERT_TRUE(parsed.is_object()) << packet.value;
  EXPECT_EQ(parsed["v"], "quellmar-v2");

  // packet.value is a JSON string, so dump() turns it into a quoted JavaScript literal.
  ASSERT_TRUE(b->run("document.getElementById('paste-btn').click();"
                     "document.getElementById('paste-ta').value = " + packet.value.dump() + ";"
                     "document.getElementById('paste-read-btn').click(); return true;")
                  .ok);
  // Exactly one received bubble must appear, not merely at least one.
  ASSERT_TRUE(b->wait_for("window.__msgsRoot && window.__msgsRoot.querySelectorAll('.bbl-recv').length === 1"));
  const auto shown = b->run("return window.__msgsRoot.querySelector('.bbl-recv').textContent;");
  ASSERT_TRUE(shown.ok) << shown.error;
  EXPECT_EQ(shown.value, message);
}

}  // namespace
}  // namespace quellmar::testing
