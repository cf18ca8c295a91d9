/*
 * Provides the aes_encrypt and aes_decrypt commands. Both decode a hex key of the AES key length
 * and bind the sequence number and message type as associated data. A packet opened under a
 * different seq or msgType therefore fails authentication. Encryption draws a fresh random nonce
 * and returns the nonce, the ciphertext with its tag, and seq in a JSON object. Decryption checks
 * sizes, opens the packet, requires valid UTF-8 and returns the text as a JSON string.
 */
#include "core/commands/command_set.hpp"
#include "core/commands/error_forms.hpp"
#include "core/commands/hex.hpp"
#include "core/commands/json_text.hpp"
#include "core/commands/utf8.hpp"
#include "core/crypto/aes_gcm.hpp"
#include "core/crypto/os_random.hpp"
#include "core/crypto/secure_buffer.hpp"

#include <array>
#include <memory>

namespace quellmar::commands {
namespace {

using crypto::SecureBuffer;

constexpr std::string_view kKeyLength = "Key moet 32 bytes zijn";
constexpr std::string_view kEncryptFailed = "AES-GCM encrypt mislukt";

// "quellmar:{seq}:{msgType}", the same associated data the page binds to its packets.
std::string associated_data(std::uint64_t seq, std::string_view msg_type) {
  // Example: seq 7 and msgType "chat" give "quellmar:7:chat".
  std::string aad = "quellmar:" + std::to_string(seq) + ":";
  aad.append(msg_type);
  return aad;
}

// Decodes the 32-byte key; the error text is bare in both commands.
std::optional<std::string> decode_key(std::string_view key_hex, SecureBuffer& key) {
  // A hex decoding error is passed through with its own text.
  if (auto error = hex_decode(key_hex, key)) return error;
  if (key.size() != crypto::kAesKeyBytes) return std::string(kKeyLength);
  return std::nullopt;
}

std::span<const std::uint8_t, crypto::kAesKeyBytes> key_span(const SecureBuffer& key) {
  return std::span<const std::uint8_t, crypto::kAesKeyBytes>(key.span());
}

constexpr ArgSpec kEncryptArgs[] = {{"keyHex", ArgKind::Text},
                                    {"plaintext", ArgKind::Text},
                                    {"seq", ArgKind::Integer},
                                    {"msgType", ArgKind::Text}};

CommandOutcome aes_encrypt(const DecodedArgs& args) {
  SecureBuffer key;
  if (auto error = decode_key(args.text(0), key)) return fail(std::move(*error));
  const std::string_view plaintext = args.text(1);
  const std::uint64_t seq = args.integer(2);
  const std::string_view msg_type = args.text(3);
  // Both lengths are checked against the GCM limit before any random or cipher work. Exceeding it
  // gives the generic encryption error.
  if (plaintext.size() > crypto::kGcmMaxBytes || msg_type.size() > crypto::kGcmMaxBytes) {
    return fail(encryption_error(kEncryptFailed));
  }

  std::array<std::uint8_t, crypto::kGcmNonceBytes> nonce{};
  // If the system random source fails, nothing is encrypted.
  if (!crypto::os_random(nonce)) return fail(encryption_error(kEncryptFailed));
  const std::string aad = associated_data(seq, msg_type);
  // The sealed output is the ciphertext followed by the tag, so its size is the plaintext length
  // plus the tag length.
  const std::size_t sealed_size = plaintext.size() + crypto::kGcmTagBytes;
  // Ciphertext is public; it needs no wiping, and skipping the zero fill matters
  // for large messages.
  const auto sealed = std::make_unique_for_overwrite<std::uint8_t[]>(sealed_size);
  if (!crypto::aes256_gcm_seal(key_span(key), nonce, as_bytes(aad), as_bytes(plaintext),
                               std::span<std::uint8_t>(sealed.get(), sealed_size))) {
    return fail(encryption_error(kEncryptFailed));
  }
  // The initial capacity allows two hex digits per sealed byte, plus 96 characters for the nonce,
  // the key names and seq.
  return succeed(JsonObjectWriter(2 * sealed_size + 96)
                     .hex("nonce", nonce)
                     .hex("ciphertext", std::span<const std::uint8_t>(sealed.get(), sealed_size))
                     .number("seq", seq)
                     .finish());
}

constexpr ArgSpec kDecryptArgs[] = {{"keyHex", ArgKind::Text},
                                    {"nonce", ArgKind::Text},
                                    {"ciphertext", ArgKind::Text},
                                    {"seq", ArgKind::Integer},
                                    {"msgType", ArgKind::Text}};

CommandOutcome aes_decrypt(const DecodedArgs& args) {
  SecureBuffer key;
  if (auto error = decode_key(args.text(0), key)) return fail(std::move(*error));
  // Past the key, every failure gives the same text: a caller learns nothing
  // about which part of a message was wrong.
  SecureBuffer nonce;
  // Any hex error text is discarded here; only the fact of failure matters. The nonce must also
  // have exactly the GCM nonce length.
  if (hex_decode(args.text(1), nonce) || nonce.size() != crypto::kGcmNonceBytes) return fail(kDecryptionFailed);
  SecureBuffer sealed;
  // The sealed data must at least hold a tag, and what remains after the tag must fit the GCM
  // limit. The message type is limited as in aes_encrypt.
  if (hex_decode(args.text(2), sealed) || sealed.size() < crypto::kGcmTagBytes ||
      sealed.size() - crypto::kGcmTagBytes > crypto::kGcmMaxBytes || args.text(4).size() > crypto::kGcmMaxBytes) {
    return fail(kDecryptionFailed);
  }

  const std::string aad = associated_data(args.integer(3), args.text(4));
  // Decrypted text is secret, so it goes into a SecureBuffer, unlike the plain heap array used for
  // ciphertext in aes_encrypt.
  SecureBuffer plaintext(sealed.size() - crypto::kGcmTagBytes);
  if (!crypto::aes256_gcm_open(key_span(key), std::span<const std::uint8_t, crypto::kGcmNonceBytes>(nonce.span()),
                               as_bytes(aad), sealed.span(), plaintext.span())) {
    return fail(kDecryptionFailed);
  }
  // Only after authentication succeeds, a plaintext that is not valid UTF-8 gets its own fault
  // description instead of the generic decryption error.
  if (const auto fault = find_utf8_fault(plaintext.span())) return fail(describe_utf8_fault(*fault));
  const std::string_view text(reinterpret_cast<const char*>(plaintext.data()), plaintext.size());
  return succeed(json_string(text));
}

// The order of each spec list fixes the indices the command functions read through args.text and
// args.integer.
constexpr CommandSpec kCommands[] = {
    {"aes_encrypt", kEncryptArgs, aes_encrypt},
    {"aes_decrypt", kDecryptArgs, aes_decrypt},
};

}  // namespace

std::span<const CommandSpec> cipher_commands() { return kCommands; }

}  // namespace quellmar::commands
