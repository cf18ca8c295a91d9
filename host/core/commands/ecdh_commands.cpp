/*
 * Provides the ecdh_exchange command. Given the peer's P-256 public key as hex, it generates a
 * one-off key pair, computes the shared secret, and returns our public key and the secret as hex
 * in a JSON object. Bad hex returns the hex decoder's text. An undecodable point or a failed
 * exchange returns the invalid-key error, and a failed key generation returns its own invalid-key
 * text.
 */
#include "core/commands/command_set.hpp"
#include "core/commands/error_forms.hpp"
#include "core/commands/hex.hpp"
#include "core/commands/json_text.hpp"
#include "core/crypto/ecdh_p256.hpp"
#include "core/crypto/secure_buffer.hpp"

#include <array>

namespace quellmar::commands {
namespace {

using crypto::SecureBuffer;

constexpr ArgSpec kExchangeArgs[] = {{"theirPublicHex", ArgKind::Text}};

CommandOutcome ecdh_exchange(const DecodedArgs& args) {
  SecureBuffer their_bytes;
  if (auto error = hex_decode(args.text(0), their_bytes)) return fail(std::move(*error));
  // The peer point is decoded and checked before any key is generated, so a bad key costs no
  // random draw.
  const auto their_point = crypto::p256_decode_point(their_bytes.span());
  if (!their_point) return fail(invalid_key("Ongeldige ECDH public key"));

  // A fresh ephemeral key for this call only; it is wiped below and never reused.
  std::array<std::uint8_t, crypto::kP256ScalarBytes> scalar{};
  // The guard is declared right after scalar, so it runs on every return below, success or
  // failure.
  const crypto::WipeOnExit wipe_scalar(scalar);
  std::array<std::uint8_t, crypto::kP256UncompressedBytes> our_public{};
  if (!crypto::p256_random_scalar(scalar) || !crypto::p256_public_key(scalar, our_public)) {
    return fail(invalid_key("Sleutelgeneratie mislukt"));
  }
  SecureBuffer shared(crypto::kP256SharedBytes);
  if (!crypto::p256_shared_secret(scalar, *their_point,
                                  std::span<std::uint8_t, crypto::kP256SharedBytes>(shared.span()))) {
    return fail(invalid_key("Ongeldige ECDH public key"));
  }
  // 256 is only the starting capacity of the JSON text.
  return succeed(JsonObjectWriter(256).hex("our_public", our_public).hex("shared", shared.span()).finish());
}

constexpr CommandSpec kCommands[] = {{"ecdh_exchange", kExchangeArgs, ecdh_exchange}};

}  // namespace

std::span<const CommandSpec> ecdh_commands() { return kCommands; }

}  // namespace quellmar::commands
