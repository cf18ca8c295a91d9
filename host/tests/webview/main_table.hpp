#pragma once
// Shared fixtures: the compiled-in pages, and a window over them for the whole suite.
#include <gtest/gtest.h>

#include <memory>

#include "core/pages/page_table.hpp"
#include "web_view_driver.hpp"

namespace quellmar::testing {

inline const std::string kStart = "quellmar://localhost/";

class BuiltinPages : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!ensure_gtk()) return;
    driver_ = std::make_unique<WebViewDriver>(pages::builtin_pages());
  }
  static void TearDownTestSuite() { driver_.reset(); }
  void SetUp() override {
    if (!driver_) GTEST_FAIL() << "no display: run under Xvfb";
  }
  static WebViewDriver& driver() { return *driver_; }
  static ScriptResult eval(const std::string& body) { return driver_->run(body); }

private:
  static inline std::unique_ptr<WebViewDriver> driver_;
};

}  // namespace quellmar::testing
