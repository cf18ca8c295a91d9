#include "core/commands/command_set.hpp"
#include "core/commands/json_text.hpp"
#include "core/crypto/ecdh_p256.hpp"
#include "core/crypto/kem/kem.hpp"
#include "core/crypto/secure_buffer.hpp"

#include <array>
#include <optional>

namespace quellmar::commands {
namespace {

using crypto::SecureBuffer;

// The compact JSON text {"ecdh":..,"kem":..} of a fresh identity's public keys, or
// nothing if key generation failed. Both secret keys are wiped before returning.
std::optional<std::string> public_identity() {
  std::array<std::uint8_t, crypto::kP256ScalarBytes> scalar{};
  const crypto::WipeOnExit wipe_scalar(scalar);
  std::array<std::uint8_t, crypto::kP256UncompressedBytes> ecdh_public{};
  if (!crypto::p256_random_scalar(scalar) || !crypto::p256_public_key(scalar, ecdh_public)) return std::nullopt;

  std::array<std::uint8_t, kem::kPublicKeyBytes> kem_public{};
  SecureBuffer kem_secret(kem::kSecretKeyBytes);
  if (!kem::keypair(kem_public, std::span<std::uint8_t, kem::kSecretKeyBytes>(kem_secret.span()))) {
    return std::nullopt;
  }
  return JsonObjectWriter(2 * (ecdh_public.size() + kem_public.size()) + 32)
      .hex("ecdh", ecdh_public)
      .hex("kem", kem_public)
      .finish();
}

// The result is a JSON string whose content is itself JSON text. A failure is
// reported the same way, as {"error": "..."}; the failure text is escaped so
// that the inner text still parses.
CommandOutcome generate_identity(const DecodedArgs&) {
  if (auto identity = public_identity()) return succeed(json_string(*identity));
  return succeed(json_string(JsonObjectWriter().string("error", "Sleutelgeneratie mislukt").finish()));
}

constexpr CommandSpec kCommands[] = {{"generate_identity", {}, generate_identity}};

}  // namespace

std::span<const CommandSpec> identity_commands() { return kCommands; }

}  // namespace quellmar::commands
