// Four Keccak-f[1600] permutations side by side, one per 64-bit lane of the AVX2 registers.
// Compiled with -mavx2; reached only through the AVX2 backend.

#include <immintrin.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "core/crypto/kem/keccak4x.hpp"
#include "core/crypto/kem/keccak4x_rounds.hpp"

namespace quellmar::kem::detail {

void keccak4x_permute_avx2(Keccak4x& st) noexcept { permute_rounds(st); }

bool keccak4x_avx512_available() noexcept {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
}

namespace {

// The AVX-512VL build of the same rounds where the CPU has it.
void permute(Keccak4x& st) {
  static void (*const impl)(Keccak4x&) noexcept =
      keccak4x_avx512_available() ? keccak4x_permute_avx512 : keccak4x_permute_avx2;
  impl(st);
}

inline std::uint8_t* lane_bytes(Keccak4x& st, unsigned lane, unsigned k) {
  return reinterpret_cast<std::uint8_t*>(&st.lanes[4 * lane + k]);
}

}  // namespace

Keccak4x::~Keccak4x() { OPENSSL_cleanse(lanes, sizeof lanes); }

void keccak4x_absorb_once(Keccak4x& st, unsigned rate, std::uint8_t domain, const std::uint8_t* const in[4],
                          std::size_t inlen) noexcept {
  std::memset(st.lanes, 0, sizeof st.lanes);
  std::size_t pos = 0;
  while (inlen - pos >= rate) {
    for (unsigned k = 0; k < 4; ++k)
      for (unsigned i = 0; i < rate; ++i) lane_bytes(st, i / 8, k)[i % 8] ^= in[k][pos + i];
    pos += rate;
    permute(st);
  }
  for (unsigned k = 0; k < 4; ++k) {
    for (unsigned i = 0; i < inlen - pos; ++i) lane_bytes(st, i / 8, k)[i % 8] ^= in[k][pos + i];
    const auto tail = static_cast<unsigned>(inlen - pos);
    lane_bytes(st, tail / 8, k)[tail % 8] ^= domain;
    lane_bytes(st, (rate - 1) / 8, k)[(rate - 1) % 8] ^= 0x80;
  }
}

void keccak4x_squeeze_blocks(std::uint8_t* const out[4], std::size_t blocks, unsigned rate, Keccak4x& st) noexcept {
  for (std::size_t b = 0; b < blocks; ++b) {
    permute(st);
    for (unsigned k = 0; k < 4; ++k)
      for (unsigned i = 0; i < rate / 8; ++i) std::memcpy(out[k] + b * rate + 8 * i, &st.lanes[4 * i + k], 8);
  }
}

namespace {

constexpr unsigned kMaxRate = 168;  // SHAKE-128

// Where one lane stands in its current job.
struct LaneCursor {
  const LaneJob* job = nullptr;
  std::size_t absorbed = 0;  // input bytes taken
  std::size_t produced = 0;  // output bytes given
  bool squeezing = false;
};

std::size_t permutations(const LaneJob& j) {
  const std::size_t in = j.in_len[0] + j.in_len[1];
  const std::size_t out_blocks = (j.out_len + j.rate - 1) / j.rate;
  return in / j.rate + (out_blocks == 0 ? 1 : out_blocks);
}

// Bytes [from, from + len) of in[0] ‖ in[1].
void gather(std::uint8_t* dst, const LaneJob& j, std::size_t from, std::size_t len) {
  if (from < j.in_len[0]) {
    const std::size_t take = std::min(len, j.in_len[0] - from);
    std::memcpy(dst, j.in[0] + from, take);
    dst += take;
    from += take;
    len -= take;
  }
  if (len != 0) std::memcpy(dst, j.in[1] + (from - j.in_len[0]), len);
}

// Adds the next input block (or the padded last one) of the lane's job to its state.
void absorb_step(Keccak4x& st, unsigned k, LaneCursor& c, std::uint8_t block[kMaxRate]) {
  const LaneJob& j = *c.job;
  const std::size_t total = j.in_len[0] + j.in_len[1];
  const std::size_t left = total - c.absorbed;
  if (left >= j.rate) {
    gather(block, j, c.absorbed, j.rate);
    c.absorbed += j.rate;
  } else {
    std::memset(block, 0, j.rate);
    gather(block, j, c.absorbed, left);
    c.absorbed = total;
    block[left] ^= j.domain;
    block[j.rate - 1] ^= 0x80;
    c.squeezing = true;
  }
  for (unsigned i = 0; i < j.rate / 8; ++i) {
    std::uint64_t v;
    std::memcpy(&v, block + 8 * i, 8);
    st.lanes[4 * i + k] ^= v;
  }
}

// Copies the output the lane's state now holds; true when the job is complete.
bool squeeze_step(const Keccak4x& st, unsigned k, LaneCursor& c) {
  const LaneJob& j = *c.job;
  const std::size_t take = std::min<std::size_t>(j.rate, j.out_len - c.produced);
  std::uint8_t* out = j.out + c.produced;
  std::size_t i = 0;
  for (; i + 8 <= take; i += 8) std::memcpy(out + i, &st.lanes[4 * (i / 8) + k], 8);
  if (i < take) std::memcpy(out + i, &st.lanes[4 * (i / 8) + k], take - i);
  c.produced += take;
  return c.produced == j.out_len;
}

}  // namespace

void keccak4x_run(const LaneJob* jobs, unsigned count) noexcept {
  // Longest job first onto the least loaded lane.
  std::size_t cost[kMaxLaneJobs];
  for (unsigned i = 0; i < count; ++i) cost[i] = permutations(jobs[i]);
  const LaneJob* queue[4][kMaxLaneJobs];
  unsigned queued[4] = {}, next[4] = {};
  std::size_t load[4] = {};
  bool placed[kMaxLaneJobs] = {};
  for (unsigned n = 0; n < count; ++n) {
    unsigned best = count;
    for (unsigned i = 0; i < count; ++i)
      if (!placed[i] && (best == count || cost[i] > cost[best])) best = i;
    placed[best] = true;
    unsigned lane = 0;
    for (unsigned k = 1; k < 4; ++k)
      if (load[k] < load[lane]) lane = k;
    queue[lane][queued[lane]++] = &jobs[best];
    load[lane] += cost[best];
  }

  Keccak4x st;
  std::memset(st.lanes, 0, sizeof st.lanes);
  alignas(8) std::uint8_t block[kMaxRate];
  LaneCursor cursor[4];
  for (unsigned k = 0; k < 4; ++k)
    if (queued[k] != 0) cursor[k].job = queue[k][next[k]++];
  for (;;) {
    bool busy = false;
    for (unsigned k = 0; k < 4; ++k) {
      if (cursor[k].job == nullptr) continue;
      busy = true;
      if (!cursor[k].squeezing) absorb_step(st, k, cursor[k], block);
    }
    if (!busy) break;
    permute(st);
    for (unsigned k = 0; k < 4; ++k) {
      if (cursor[k].job == nullptr || !cursor[k].squeezing || !squeeze_step(st, k, cursor[k])) continue;
      // Done: the lane starts its next job from the zero state.
      for (unsigned i = 0; i < 25; ++i) st.lanes[4 * i + k] = 0;
      cursor[k] = LaneCursor{};
      if (next[k] < queued[k]) cursor[k].job = queue[k][next[k]++];
    }
  }
  OPENSSL_cleanse(block, sizeof block);
}

}  // namespace quellmar::kem::detail
