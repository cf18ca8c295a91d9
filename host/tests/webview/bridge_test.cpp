/*
 * Drives the page bridge window.quellmar inside the real web view through the BuiltinPages
 * fixture, aliased as Bridge. Each test loads kStart, runs async page script with eval and reads
 * the script's return value as JSON; r.ok says whether the script itself ran. The tests check that
 * the global cannot be replaced or changed, that failed calls reject with a string, and that the
 * shared case table gives the same outcomes from page script.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "main_table.hpp"

namespace quellmar::testing {
namespace {

using Bridge = BuiltinPages;

TEST_F(Bridge, GlobalIsFrozenAndReturnsPromises) {
  ASSERT_TRUE(driver().load(kStart));
  // The assignments sit in try blocks because writes to a frozen object throw in strict code;
  // identity and frozenness are checked afterwards.
  const auto r = eval(R"(
    const before = window.quellmar;
    try { window.quellmar = null; } catch (e) {}
    try { window.quellmar.invoke = null; } catch (e) {}
    const p = window.quellmar.invoke('no_such_command', {});
    const isPromise = p instanceof Promise;
    let rejection = null;
    try { await p; } catch (e) { rejection = e; }
    return { same: window.quellmar === before, frozen: Object.isFrozen(window.quellmar),
             isPromise, rejection };)");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["same"], true);
  EXPECT_EQ(r.value["frozen"], true);
  EXPECT_EQ(r.value["isPromise"], true);
  EXPECT_EQ(r.value["rejection"], "Command no_such_command not found");
}

TEST_F(Bridge, ArgumentsThatCannotBeSerialisedStillSettle) {
  ASSERT_TRUE(driver().load(kStart));
  // A cyclic object cannot be serialised as JSON, yet the promise must still settle, and reject
  // with a string.
  const auto r = eval(R"(
    const cyclic = {}; cyclic.self = cyclic;
    try { await window.quellmar.invoke('sha256_hash', cyclic); return 'resolved'; }
    catch (e) { return typeof e; })");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, "string");
}

// The deterministic command cases shared with the native unit tests, replayed from
// page script through the real bridge.
TEST_F(Bridge, CommandCasesFromPageScript) {
  std::ifstream in(std::string(QUELLMAR_SOURCE_DIR) + "/test/fixtures/bridge-cases.json");
  // Skips rather than fails when the table file is absent.
  if (!in) GTEST_SKIP() << "no bridge case table yet";
  const auto table = nlohmann::json::parse(in);
  ASSERT_TRUE(driver().load(kStart));
  for (const auto& c : table["cases"]) {
    // Command and arguments are dumped as JSON literals, so strings arrive quoted and escaped; a
    // case without args sends {}. Each call settles to an {ok, value} object.
    const std::string call = "try { return { ok: true, value: await window.quellmar.invoke(" + c["command"].dump() +
                             ", " + (c.contains("args") ? c["args"].dump() : "{}") +
                             ") }; } catch (e) { return { ok: false, value: e }; }";
    const auto r = eval(call);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value["ok"], c["ok"]) << c.dump();
    // Values are compared only when the case lists a result or an error.
    if (c["ok"] == true && c.contains("result")) {
      EXPECT_EQ(r.value["value"], c["result"]) << c.dump();
    }
    if (c["ok"] == false && c.contains("error")) {
      EXPECT_EQ(r.value["value"], c["error"]) << c.dump();
    }
  }
}

}  // namespace
}  // namespace quellmar::testing
