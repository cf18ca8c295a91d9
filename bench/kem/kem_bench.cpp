// Key generation, encapsulation and decapsulation, per implementation available on this CPU.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "core/crypto/kem/kem.hpp"

namespace {

namespace kem = quellmar::kem;

struct Keys {
  std::array<std::uint8_t, kem::kPublicKeyBytes> pk{};
  std::array<std::uint8_t, kem::kSecretKeyBytes> sk{};
  std::array<std::uint8_t, kem::kCiphertextBytes> ct{};
  std::array<std::uint8_t, kem::kSharedSecretBytes> ss{};
};

bool use(benchmark::State& state, kem::Implementation impl) {
  if (!kem::set_implementation(impl)) {
    state.SkipWithError("implementation not available on this CPU");
    return false;
  }
  return true;
}

void Keygen(benchmark::State& state, kem::Implementation impl) {
  if (!use(state, impl)) return;
  Keys k;
  for (auto _ : state) {
    kem::keypair(k.pk, k.sk);
    benchmark::DoNotOptimize(k.pk.data());
  }
}

void Encaps(benchmark::State& state, kem::Implementation impl) {
  if (!use(state, impl)) return;
  Keys k;
  kem::keypair(k.pk, k.sk);
  for (auto _ : state) {
    kem::encapsulate(k.ct, k.ss, k.pk);
    benchmark::DoNotOptimize(k.ss.data());
  }
}

void Decaps(benchmark::State& state, kem::Implementation impl) {
  if (!use(state, impl)) return;
  Keys k;
  kem::keypair(k.pk, k.sk);
  kem::encapsulate(k.ct, k.ss, k.pk);
  for (auto _ : state) {
    kem::decapsulate(k.ss, k.ct, k.sk);
    benchmark::DoNotOptimize(k.ss.data());
  }
}

BENCHMARK_CAPTURE(Keygen, portable, kem::Implementation::Portable)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Encaps, portable, kem::Implementation::Portable)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Decaps, portable, kem::Implementation::Portable)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Keygen, avx2, kem::Implementation::Avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Encaps, avx2, kem::Implementation::Avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Decaps, avx2, kem::Implementation::Avx2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
