/*
 * Provides a value-parameterized fixture that, for each test, switches the process-wide KEM
 * implementation to the test's parameter, skipping the test when the CPU lacks that
 * implementation. Also provides a macro that instantiates a suite for the Portable and Avx2
 * values.
 */
#pragma once
// Runs a test once per implementation; an implementation this CPU lacks is skipped.

#include <gtest/gtest.h>

#include <string>

#include "core/crypto/kem/kem.hpp"

namespace kem_test {

class PerImplementation : public ::testing::TestWithParam<quellmar::kem::Implementation> {
protected:
  void SetUp() override {
    // Recorded before the possible skip so that TearDown, which gtest still runs after a skip in
    // SetUp, restores the earlier choice.
    previous_ = quellmar::kem::active_implementation();
    if (!quellmar::kem::implementation_available(GetParam())) GTEST_SKIP() << "not available on this CPU";
    ASSERT_TRUE(quellmar::kem::set_implementation(GetParam()));
  }
  void TearDown() override { quellmar::kem::set_implementation(previous_); }

private:
  quellmar::kem::Implementation previous_{};
};

inline std::string implementation_name(const ::testing::TestParamInfo<quellmar::kem::Implementation>& info) {
  // Any value other than Portable is named Avx2, which covers the two values the macro
  // instantiates.
  return info.param == quellmar::kem::Implementation::Portable ? "Portable" : "Avx2";
}

}  // namespace kem_test

#define KEM_FOR_EACH_IMPLEMENTATION(suite)                                                         \
  INSTANTIATE_TEST_SUITE_P(Impl, suite,                                                            \
                           ::testing::Values(quellmar::kem::Implementation::Portable,              \
                                             quellmar::kem::Implementation::Avx2),                 \
                           kem_test::implementation_name)
