/*
 * Provides three commands over the KEM: generating a key pair, encapsulating to a hex public key,
 * and decapsulating with a hex secret key and ciphertext. Each handler hex-decodes its text
 * arguments and checks their lengths before building the fixed-extent spans the KEM functions
 * take. Secret keys and shared secrets are held in SecureBuffer, and results are returned as hex
 * in JSON.
 */
#include "core/commands/command_set.hpp"
#include "core/commands/error_forms.hpp"
#include "core/commands/hex.hpp"
#include "core/commands/json_text.hpp"
#include "core/crypto/kem/kem.hpp"
#include "core/crypto/secure_buffer.hpp"

#include <array>

namespace quellmar::commands {
namespace {

using crypto::SecureBuffer;

CommandOutcome kem_generate(const DecodedArgs&) {
  std::array<std::uint8_t, kem::kPublicKeyBytes> public_key{};
  SecureBuffer secret_key(kem::kSecretKeyBytes);
  // The secret buffer is allocated at kSecretKeyBytes, so the fixed-extent span matches by
  // construction.
  if (!kem::keypair(public_key, std::span<std::uint8_t, kem::kSecretKeyBytes>(secret_key.span()))) {
    return fail(kem_error("Sleutelgeneratie mislukt"));
  }
  // Two hex digits per byte, plus room for the member names and punctuation.
  return succeed(JsonObjectWriter(2 * (kem::kPublicKeyBytes + kem::kSecretKeyBytes) + 64)
                     .hex("public_key", public_key)
                     .hex("secret_key", secret_key.span())
                     .finish());
}

constexpr ArgSpec kEncapsulateArgs[] = {{"publicKeyHex", ArgKind::Text}};

CommandOutcome kem_encapsulate(const DecodedArgs& args) {
  SecureBuffer public_key;
  // A hex decoding error is returned as is, with its character position.
  if (auto error = hex_decode(args.text(0), public_key)) return fail(std::move(*error));
  // This check must come before the fixed-extent span below, which assumes exactly
  // kPublicKeyBytes.
  if (public_key.size() != kem::kPublicKeyBytes) return fail(invalid_key("Ongeldige KEM public key"));

  std::array<std::uint8_t, kem::kCiphertextBytes> ciphertext{};
  SecureBuffer shared(kem::kSharedSecretBytes);
  if (!kem::encapsulate(ciphertext, std::span<std::uint8_t, kem::kSharedSecretBytes>(shared.span()),
                        std::span<const std::uint8_t, kem::kPublicKeyBytes>(public_key.span()))) {
    return fail(kem_error("Encapsulatie mislukt"));
  }
  return succeed(JsonObjectWriter(2 * (kem::kCiphertextBytes + kem::kSharedSecretBytes) + 64)
                     .hex("ciphertext", ciphertext)
                     .hex("shared_secret", shared.span())
                     .finish());
}

constexpr ArgSpec kDecapsulateArgs[] = {{"secretKeyHex", ArgKind::Text}, {"ciphertextHex", ArgKind::Text}};

CommandOutcome kem_decapsulate(const DecodedArgs& args) {
  SecureBuffer secret_key;
  SecureBuffer ciphertext;
  // Both arguments are decoded before any length check, so a hex error in either one takes
  // precedence.
  if (auto error = hex_decode(args.text(0), secret_key)) return fail(std::move(*error));
  if (auto error = hex_decode(args.text(1), ciphertext)) return fail(std::move(*error));
  if (secret_key.size() != kem::kSecretKeyBytes) return fail(invalid_key("Ongeldige KEM secret key"));
  if (ciphertext.size() != kem::kCiphertextBytes) return fail(kem_error("Ongeldige ciphertext"));

  // A wrong ciphertext is not an error: implicit rejection gives an unrelated secret.
  SecureBuffer shared(kem::kSharedSecretBytes);
  kem::decapsulate(std::span<std::uint8_t, kem::kSharedSecretBytes>(shared.span()),
                   std::span<const std::uint8_t, kem::kCiphertextBytes>(ciphertext.span()),
                   std::span<const std::uint8_t, kem::kSecretKeyBytes>(secret_key.span()));
  // The result is a bare JSON string of hex, not an object.
  return succeed(json_hex_string(shared.span()));
}

// Each entry links a command name to its argument list and handler, and the order of that list
// gives the indices used with args.text(i).
constexpr CommandSpec kCommands[] = {
    {"kem_generate", {}, kem_generate},
    {"kem_encapsulate", kEncapsulateArgs, kem_encapsulate},
    {"kem_decapsulate", kDecapsulateArgs, kem_decapsulate},
};

}  // namespace

std::span<const CommandSpec> kem_commands() { return kCommands; }

}  // namespace quellmar::commands
