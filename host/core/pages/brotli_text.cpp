/*
 * One-shot Brotli compression at maximum quality in text mode, and bounded streaming decompression
 * of a whole in-memory stream into a string.
 */
#include "core/pages/brotli_text.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <memory>

namespace quellmar::pages {

std::vector<std::uint8_t> brotli_compress(std::string_view text) {
  // Sized to the encoder's worst-case bound plus slack, then shrunk to the written size; failure
  // yields an empty vector.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t out_size = out.size();
  const bool ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                        reinterpret_cast<const std::uint8_t*>(text.data()), &out_size, out.data());
  if (!ok) return {};
  out.resize(out_size);
  return out;
}

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> data, std::size_t max_size) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string text;
  const std::uint8_t* next_in = data.data();
  std::size_t avail_in = data.size();
  std::uint8_t chunk[16384];
  // Output is drained in 16 KiB chunks; the size check after each append stops a stream that would
  // expand past max_size.
  for (;;) {
    std::uint8_t* next_out = chunk;
    std::size_t avail_out = sizeof chunk;
    const auto result =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    text.append(reinterpret_cast<const char*>(chunk), sizeof chunk - avail_out);
    if (text.size() > max_size) return std::nullopt;
    // Trailing bytes after a complete stream are rejected; NEEDS_MORE_INPUT falls through to
    // nullopt because the whole input was already supplied.
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return avail_in == 0 ? std::optional(text) : std::nullopt;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // error, or input ended early
  }
}

}  // namespace quellmar::pages
