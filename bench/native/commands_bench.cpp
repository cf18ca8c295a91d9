// Timings of the native commands through handle_command, as page script would
// call them, and of raw AES-256-GCM for comparison. Prints the handler/raw
// throughput ratios at the end; the aim for aes_encrypt of 1 MiB is at least 1/4.

#include "core/commands/command_handler.hpp"
#include "core/crypto/aes_gcm.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using quellmar::commands::CommandOutcome;
using quellmar::commands::handle_command;

// The key given to the AES commands: 64 hex characters, all '1', so 32 bytes.
const std::string kKeyHex(64, '1');

// The value of member `name` in a flat JSON object of strings, without a JSON library.
std::string member(const std::string& json, const std::string& name) {
  // Matches only a member whose value is a string: quote, name, quote, colon, opening quote. The
  // value ends at the next quote. Example: with json {"a":"xy"} and name a, start lands on x and
  // the result is "xy".
  const std::string key = "\"" + name + "\":\"";
  const std::size_t start = json.find(key) + key.size();
  return json.substr(start, json.find('"', start) - start);
}

// Setup calls must succeed. On failure it prints the command name and the error text and aborts,
// rather than letting a benchmark time an error path.
CommandOutcome must(std::string_view name, const std::string& args) {
  CommandOutcome outcome = handle_command(name, args);
  if (!outcome.ok) {
    std::fprintf(stderr, "%.*s failed: %s\n", static_cast<int>(name.size()), name.data(), outcome.text.c_str());
    std::abort();
  }
  return outcome;
}

void run_command(benchmark::State& state, std::string_view name, const std::string& args) {
  // Each iteration times the whole dispatch: argument parsing, the operation and building the
  // answer text.
  for (auto _ : state) benchmark::DoNotOptimize(handle_command(name, args));
}

void BM_kem_generate(benchmark::State& state) { run_command(state, "kem_generate", "{}"); }

void BM_kem_encapsulate(benchmark::State& state) {
  // A fresh key pair per run. Its public_key member becomes the publicKeyHex argument.
  const std::string keys = must("kem_generate", "{}").text;
  run_command(state, "kem_encapsulate", R"({"publicKeyHex":")" + member(keys, "public_key") + "\"}");
}

void BM_kem_decapsulate(benchmark::State& state) {
  const std::string keys = must("kem_generate", "{}").text;
  // Setup chains two commands. The ciphertext from one encapsulation is decapsulated with the
  // matching secret key in every iteration.
  const std::string sealed = must("kem_encapsulate", R"({"publicKeyHex":")" + member(keys, "public_key") + "\"}").text;
  run_command(state, "kem_decapsulate",
              R"({"secretKeyHex":")" + member(keys, "secret_key") + R"(","ciphertextHex":")" +
                  member(sealed, "ciphertext") + "\"}");
}

void BM_ecdh_exchange(benchmark::State& state) {
  // A first exchange against a fixed public key, only to obtain our_public. That key then serves
  // as the peer key for the timed exchanges.
  const std::string peer = member(must("ecdh_exchange",
                                       R"({"theirPublicHex":"0362d5bd3372af75fe85a040715d0f502428e07046868b0bfdfa61d731afe44f26"})")
                                      .text,
                                  "our_public");
  run_command(state, "ecdh_exchange", R"({"theirPublicHex":")" + peer + "\"}");
}

void BM_hkdf_derive(benchmark::State& state) {
  // Input keying material of 64 hex 'a' characters, with a fixed info string and a length of 32.
  run_command(state, "hkdf_derive", R"({"ikmHex":")" + std::string(64, 'a') + R"(","info":"quellmar-master-v1","length":32})");
}

std::string plaintext_of(std::size_t size) {
  std::string text(size, 'x');
  // Letters a to z, repeating: size 28 gives "abcdefghijklmnopqrstuvwxyzab". None of them needs
  // JSON escaping, so the text can be pasted straight into the arguments.
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

std::string encrypt_args(std::size_t size) {
  // Decrypt builds its arguments with the same seq 41 and msgType "text" that this encryption
  // uses.
  return R"({"keyHex":")" + kKeyHex + R"(","plaintext":")" + plaintext_of(size) + R"(","seq":41,"msgType":"text"})";
}

void BM_aes_encrypt(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  run_command(state, "aes_encrypt", encrypt_args(size));
  // Bytes per iteration are the plaintext size, the same count used by the raw benchmarks, so the
  // throughputs compare like with like.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_aes_decrypt(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  // One encryption made during setup. Its nonce and ciphertext are decrypted again in every
  // iteration.
  const std::string sealed = must("aes_encrypt", encrypt_args(size)).text;
  const std::string args = R"({"keyHex":")" + kKeyHex + R"(","nonce":")" + member(sealed, "nonce") +
                           R"(","ciphertext":")" + member(sealed, "ciphertext") + R"(","seq":41,"msgType":"text"})";
  run_command(state, "aes_decrypt", args);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

namespace raw {
// Value-initialised key and nonce, the same in every iteration.
const std::array<std::uint8_t, 32> kKey{};
const std::array<std::uint8_t, 12> kNonce{};
const std::string kAad = "quellmar:41:text";
// Views a string's bytes as uint8_t without copying. The string must outlive the span.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
}  // namespace raw

void BM_raw_aes_gcm_seal(benchmark::State& state) {
  const std::string plaintext = plaintext_of(static_cast<std::size_t>(state.range(0)));
  // Room for the ciphertext plus the 16-byte GCM tag.
  std::vector<std::uint8_t> sealed(plaintext.size() + 16);
  for (auto _ : state) {
    benchmark::DoNotOptimize(quellmar::crypto::aes256_gcm_seal(raw::kKey, raw::kNonce, raw::bytes(raw::kAad),
                                                               raw::bytes(plaintext), sealed));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plaintext.size()));
}

void BM_raw_aes_gcm_open(benchmark::State& state) {
  const std::string plaintext = plaintext_of(static_cast<std::size_t>(state.range(0)));
  std::vector<std::uint8_t> sealed(plaintext.size() + 16), opened(plaintext.size());
  // open is timed only on a buffer that seal filled successfully; otherwise the program aborts.
  if (!quellmar::crypto::aes256_gcm_seal(raw::kKey, raw::kNonce, raw::bytes(raw::kAad), raw::bytes(plaintext), sealed)) {
    std::abort();
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        quellmar::crypto::aes256_gcm_open(raw::kKey, raw::kNonce, raw::bytes(raw::kAad), sealed, opened));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plaintext.size()));
}

// The Arg values become the /1024 and /1048576 suffixes of the run names that print_ratios looks
// up.
constexpr std::int64_t kKiB = 1024, kMiB = 1024 * 1024;

BENCHMARK(BM_kem_generate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_kem_encapsulate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_kem_decapsulate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ecdh_exchange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_hkdf_derive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_aes_encrypt)->Arg(kKiB)->Arg(kMiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_aes_decrypt)->Arg(kKiB)->Arg(kMiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_raw_aes_gcm_seal)->Arg(kKiB)->Arg(kMiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_raw_aes_gcm_open)->Arg(kKiB)->Arg(kMiB)->Unit(benchmark::kMicrosecond);

// Console output as usual, plus the time per iteration of every run for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  // Keeps the time per iteration of plain iteration runs only. Aggregate rows and runs with zero
  // iterations, such as skipped ones, are left out. The key is the run name, e.g.
  // "BM_aes_encrypt/1048576". A later run with the same name overwrites the earlier one.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void print_ratios() const {
    struct Pair {
      const char* label;
      const char* handler;
      const char* raw;
      double target;
    };
    // A target of 0 means no target line is printed for that pair.
    const Pair pairs[] = {
        {"aes_encrypt 1 KiB", "BM_aes_encrypt/1024", "BM_raw_aes_gcm_seal/1024", 0},
        {"aes_encrypt 1 MiB", "BM_aes_encrypt/1048576", "BM_raw_aes_gcm_seal/1048576", 0.25},
        {"aes_decrypt 1 KiB", "BM_aes_decrypt/1024", "BM_raw_aes_gcm_open/1024", 0},
        {"aes_decrypt 1 MiB", "BM_aes_decrypt/1048576", "BM_raw_aes_gcm_open/1048576", 0},
    };
    std::printf("\nThroughput through the handler relative to raw AES-256-GCM (same run):\n");
    std::printf("  %-20s %10s\n", "command", "ratio");
    for (const Pair& pair : pairs) {
      const auto handler = times_.find(pair.handler), raw = times_.find(pair.raw);
      // A pair is left out when either of its runs was not recorded, for example when it was
      // filtered out.
      if (handler == times_.end() || raw == times_.end()) continue;
      // Both runs process the same bytes in the same time unit, so raw time divided by handler
      // time is the throughput ratio. Example: raw 200 µs and handler 800 µs give 0.25x, which
      // meets the 1 MiB target.
      const double ratio = raw->second / handler->second;
      std::printf("  %-20s %9.2fx", pair.label, ratio);
      if (pair.target > 0) std::printf("   target >= %.2f: %s", pair.target, ratio >= pair.target ? "met" : "MISSED");
      std::printf("\n");
    }
  }

private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Any argument the library does not recognise ends the program with status 1 before anything
  // runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Printed after every benchmark has finished, so every recorded pair is present.
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
