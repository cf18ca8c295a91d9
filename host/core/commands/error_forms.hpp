#pragma once
// The error texts commands answer with.

#include <string>
#include <string_view>

namespace quellmar::commands {

// Never says which check failed: key, nonce, tag and associated data all end here.
inline constexpr std::string_view kDecryptionFailed = "Decryption failed — wrong key or tampered message";

inline std::string kem_error(std::string_view detail) { return "KEM error: " + std::string(detail); }
inline std::string encryption_error(std::string_view detail) { return "Encryption error: " + std::string(detail); }
inline std::string invalid_key(std::string_view detail) { return "Invalid key: " + std::string(detail); }

}  // namespace quellmar::commands
