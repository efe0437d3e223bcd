/*
 * Turns a compressed body back into its plain bytes with the streaming decoders of brotli and
 * zlib. Decode picks one by coding name, and both collect the output through a 64 KiB buffer and
 * accept the data only if one complete stream uses it up.
 */
#include "tests/support/decompress/decompress.hpp"

#include <brotli/decode.h>
#include <zlib.h>

namespace decompress {

std::optional<std::string> Brotli(std::string_view data) {
  BrotliDecoderState* s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::string out;
  size_t in_left = data.size();
  const auto* in = reinterpret_cast<const uint8_t*>(data.data());
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // The whole input is offered at once, so a request for more input means the data was cut short;
  // it ends the loop and counts as failure.
  while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t buf[65536];
    size_t out_left = sizeof buf;
    uint8_t* next = buf;
    r = BrotliDecoderDecompressStream(s, &in_left, &in, &out_left, &next, nullptr);
    out.append(reinterpret_cast<char*>(buf), sizeof buf - out_left);
  }
  BrotliDecoderDestroyInstance(s);
  if (r != BROTLI_DECODER_RESULT_SUCCESS || in_left != 0) return std::nullopt;
  return out;
}

std::optional<std::string> Gzip(std::string_view data) {
  z_stream zs{};
  // 15 is the largest window (32 KiB), and adding 16 makes zlib accept only the gzip wrapper.
  if (inflateInit2(&zs, 15 + 16) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  std::string out;
  int r = Z_OK;
  // On truncated data inflate can make no more progress and returns Z_BUF_ERROR, which ends the
  // loop.
  while (r == Z_OK) {
    char buf[65536];
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    r = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
  }
  // Bytes left after the stream's end, even a second gzip member, make the result nullopt.
  const bool whole = r == Z_STREAM_END && zs.avail_in == 0;
  inflateEnd(&zs);
  if (!whole) return std::nullopt;
  return out;
}

std::optional<std::string> Decode(std::string_view coding, std::string_view data) {
  if (coding == "br") return Brotli(data);
  if (coding == "gzip") return Gzip(data);
  if (coding.empty()) return std::string(data);
  return std::nullopt;
}

}  // namespace decompress
