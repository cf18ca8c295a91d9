/*
 * Provides the hkdf_derive, derive_master_key and sha256_hash commands. Each decodes its hex input
 * into a SecureBuffer, runs HKDF-SHA256 or SHA-256 through the crypto layer, and returns the
 * resulting bytes as a JSON hex string. derive_master_key differs in ignoring hex errors and using
 * a fixed info text and a fixed 32-byte output length.
 */
#include "core/commands/command_set.hpp"
#include "core/commands/hex.hpp"
#include "core/commands/json_text.hpp"
#include "core/commands/utf8.hpp"
#include "core/crypto/hkdf.hpp"
#include "core/crypto/secure_buffer.hpp"
#include "core/crypto/sha256.hpp"

#include <array>

namespace quellmar::commands {
namespace {

using crypto::SecureBuffer;

constexpr std::string_view kHkdfFailed = "HKDF expand failed";
// Same info text as the page's master key derivation, so both give the same key.
constexpr std::string_view kMasterKeyInfo = "quellmar-master-v1";
constexpr std::size_t kMasterKeyBytes = 32;

constexpr ArgSpec kHkdfArgs[] = {{"ikmHex", ArgKind::Text}, {"info", ArgKind::Text}, {"length", ArgKind::Integer}};

CommandOutcome hkdf_derive(const DecodedArgs& args) {
  SecureBuffer ikm;
  if (auto error = hex_decode(args.text(0), ikm)) return fail(std::move(*error));
  const std::uint64_t length = args.integer(2);
  // A length above the HKDF-SHA256 output limit fails before the output buffer is allocated. The
  // check also makes the cast to size_t below lossless.
  if (length > crypto::kHkdfSha256MaxOutput) return fail(kHkdfFailed);

  SecureBuffer okm(static_cast<std::size_t>(length));
  // The second input is passed empty, and the info argument's text is used as given. Failure gives
  // the fixed HKDF error text.
  if (!crypto::hkdf_sha256(ikm.span(), {}, as_bytes(args.text(1)), okm.span())) return fail(kHkdfFailed);
  return succeed(json_hex_string(okm.span()));
}

constexpr ArgSpec kMasterKeyArgs[] = {{"ecdhHex", ArgKind::Text}, {"kemHex", ArgKind::Text}};

CommandOutcome derive_master_key(const DecodedArgs& args) {
  // Undecodable hex counts as no bytes: this command never reports a decoding error.
  SecureBuffer ecdh;
  SecureBuffer kem;
  (void)hex_decode(args.text(0), ecdh);
  (void)hex_decode(args.text(1), kem);

  // The input key material is the ECDH bytes followed by the KEM bytes, so 32 plus 32 input bytes
  // make a 64-byte ikm. Swapping the order would give a different key from the page's.
  SecureBuffer ikm(ecdh.size() + kem.size());
  std::copy(ecdh.begin(), ecdh.end(), ikm.begin());
  std::copy(kem.begin(), kem.end(), ikm.begin() + static_cast<std::ptrdiff_t>(ecdh.size()));
  SecureBuffer key(kMasterKeyBytes);
  if (!crypto::hkdf_sha256(ikm.span(), {}, as_bytes(kMasterKeyInfo), key.span())) return fail(kHkdfFailed);
  return succeed(json_hex_string(key.span()));
}

constexpr ArgSpec kSha256Args[] = {{"dataHex", ArgKind::Text}};

CommandOutcome sha256_hash(const DecodedArgs& args) {
  SecureBuffer data;
  if (auto error = hex_decode(args.text(0), data)) return fail(std::move(*error));
  std::array<std::uint8_t, crypto::kSha256Bytes> digest{};
  // Only a failing hash call reaches this error; bad hex has already returned the decoder's own
  // text.
  if (!crypto::sha256(data.span(), digest)) return fail(std::string_view("SHA-256 mislukt"));
  return succeed(json_hex_string(digest));
}

constexpr CommandSpec kCommands[] = {
    {"hkdf_derive", kHkdfArgs, hkdf_derive},
    {"derive_master_key", kMasterKeyArgs, derive_master_key},
    {"sha256_hash", kSha256Args, sha256_hash},
};

}  // namespace

std::span<const CommandSpec> digest_commands() { return kCommands; }

}  // namespace quellmar::commands
