// Key generation, encapsulation and decapsulation, per implementation available on this CPU.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "core/crypto/kem/kem.hpp"
#include "core/crypto/kem/keccak.hpp"
#include "core/crypto/kem/keccak4x.hpp"

namespace {

namespace kem = quellmar::kem;

// Buffers for one key pair, one ciphertext and one shared secret, sized from the library
// constants. Each benchmark fills one set before its loop and reuses it in every iteration.
struct Keys {
  std::array<std::uint8_t, kem::kPublicKeyBytes> pk{};
  std::array<std::uint8_t, kem::kSecretKeyBytes> sk{};
  std::array<std::uint8_t, kem::kCiphertextBytes> ct{};
  std::array<std::uint8_t, kem::kSharedSecretBytes> ss{};
};

// Selects impl through a call that takes no handle, so each benchmark selects again before it
// times anything. If impl cannot be used, the run is marked as skipped with that message and the
// caller returns before its loop.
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
    // Only key generation is timed. DoNotOptimize on the public key keeps the call from being
    // dropped as unused.
    kem::keypair(k.pk, k.sk);
    benchmark::DoNotOptimize(k.pk.data());
  }
}

void Encaps(benchmark::State& state, kem::Implementation impl) {
  if (!use(state, impl)) return;
  Keys k;
  // The key pair is made once, outside the loop, so only encapsulation is timed.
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
  // One ciphertext is prepared before timing. Every iteration then decapsulates that same
  // ciphertext into the same ss buffer.
  kem::encapsulate(k.ct, k.ss, k.pk);
  for (auto _ : state) {
    kem::decapsulate(k.ss, k.ct, k.sk);
    benchmark::DoNotOptimize(k.ss.data());
  }
}

// Each operation is registered once per implementation, and the captured enum arrives as impl. The
// AVX2 entries skip themselves through use() on CPUs that lack it.
BENCHMARK_CAPTURE(Keygen, portable, kem::Implementation::Portable)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Encaps, portable, kem::Implementation::Portable)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Decaps, portable, kem::Implementation::Portable)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Keygen, avx2, kem::Implementation::Avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Encaps, avx2, kem::Implementation::Avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Decaps, avx2, kem::Implementation::Avx2)->Unit(benchmark::kMicrosecond);

// The permutation dominates; these show where a change to it pays off.
void KeccakF1600(benchmark::State& state) {
  // The first lane is nonzero and the rest are zero. The state is permuted in place, so each
  // iteration starts from the previous iteration's output.
  std::uint64_t s[25] = {1};
  for (auto _ : state) {
    quellmar::kem::detail::keccak_f1600(s);
    benchmark::DoNotOptimize(s);
  }
}

void KeccakF1600x4(benchmark::State& state) {
  if (!kem::implementation_available(kem::Implementation::Avx2)) {
    state.SkipWithError("AVX2 not available on this CPU");
    return;
  }
  quellmar::kem::detail::Keccak4x st;
  // One 168-byte block per lane; 168 is also the size passed to absorb and squeeze. The lanes read
  // from and write into the same blocks.
  std::uint8_t block[4][168];
  std::uint8_t* const out[4] = {block[0], block[1], block[2], block[3]};
  const std::uint8_t* const in[4] = {block[0], block[1], block[2], block[3]};
  // The state is set up once, from the first 34 bytes of each lane's block. Each timed iteration
  // then squeezes one block per lane, overwriting block.
  quellmar::kem::detail::keccak4x_absorb_once(st, 168, 0x1f, in, 34);
  for (auto _ : state) {
    quellmar::kem::detail::keccak4x_squeeze_blocks(out, 1, 168, st);
    benchmark::DoNotOptimize(block);
  }
}

// The two builds of the four-way permutation by themselves.
void KeccakF1600x4Build(benchmark::State& state, void (*permute)(quellmar::kem::detail::Keccak4x&) noexcept,
                        bool needs_avx512) {
  // Both builds need AVX2. The AVX-512 build also needs keccak4x_avx512_available to return true,
  // or it is skipped.
  if (!kem::implementation_available(kem::Implementation::Avx2) ||
      (needs_avx512 && !quellmar::kem::detail::keccak4x_avx512_available())) {
    state.SkipWithError("not available on this CPU");
    return;
  }
  // A zero-initialised state, permuted in place, so each call works on the previous call's output.
  quellmar::kem::detail::Keccak4x st{};
  for (auto _ : state) {
    permute(st);
    benchmark::DoNotOptimize(st.lanes);
  }
}

BENCHMARK(KeccakF1600)->Unit(benchmark::kNanosecond);
BENCHMARK(KeccakF1600x4)->Unit(benchmark::kNanosecond);
// BENCHMARK_CAPTURE passes the permutation function and the needs_avx512 flag through to
// KeccakF1600x4Build.
BENCHMARK_CAPTURE(KeccakF1600x4Build, avx2, quellmar::kem::detail::keccak4x_permute_avx2, false)
    ->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(KeccakF1600x4Build, avx512vl, quellmar::kem::detail::keccak4x_permute_avx512, true)
    ->Unit(benchmark::kNanosecond);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
