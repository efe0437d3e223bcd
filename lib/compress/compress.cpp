/*
 * Compresses a whole buffer in one library call: each function sizes its output for the worst
 * case, shrinks it to the bytes written, and throws std::runtime_error on failure.
 */
#include "lib/compress/compress.hpp"

#include <brotli/encode.h>
#include <zlib.h>

#include <stdexcept>

namespace compression {

std::string Brotli(std::string_view data, int quality) {
  // The bound is 0 when it would overflow size_t, hence the empty check below.
  std::string out(BrotliEncoderMaxCompressedSize(data.size()), '\0');
  size_t size = out.size();
  if (out.empty() ||
      BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                            reinterpret_cast<const uint8_t*>(data.data()), &size,
                            reinterpret_cast<uint8_t*>(out.data())) == BROTLI_FALSE) {
    throw std::runtime_error("brotli: compression failed");
  }
  out.resize(size);
  return out;
}

std::string Gzip(std::string_view data, int level) {
  z_stream zs{};
  // 15 window bits, +16 for the gzip wrapper; 9: the most memory, the best ratio.
  if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("gzip: deflateInit2 failed");
  }
  // Asked after deflateInit2 because the bound depends on its settings; it lets a single Z_FINISH
  // call complete the stream.
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  // Frees zlib's state before the check, so the throw does not leak it.
  deflateEnd(&zs);
  if (done != Z_STREAM_END) throw std::runtime_error("gzip: deflate did not finish");
  return out;
}

}  // namespace compression
