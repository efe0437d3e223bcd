/*
 * Encrypts and decrypts records with OpenSSL's AES-256-GCM. Seal writes the nonce, ciphertext and
 * tag into one string, and Open splits it by the same fixed sizes, so the two must change
 * together. Keys are raw 32-byte strings, which SealKeyFromHex produces from text.
 */
#include "lib/crypto/seal.hpp"

#include <openssl/evp.h>

#include <memory>

#include "lib/crypto/crypto.hpp"

namespace crypto {

const errors::Error ErrSealKey = errors::New("the key must be 32 bytes (64 hexadecimal characters)");
const errors::Error ErrSealOpen = errors::New("the record cannot be opened with this key");

namespace {

constexpr size_t kNonce = 12;
constexpr size_t kTag = 16;

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
unsigned char* Bytes(std::string& s, size_t at) {
  return reinterpret_cast<unsigned char*>(s.data() + at);
}

int Hexit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

errors::Result<std::string> SealKeyFromHex(std::string_view hex) {
  if (hex.size() != 2 * kSealKeySize) return errors::Fail(ErrSealKey);
  std::string key(kSealKeySize, '\0');
  for (size_t i = 0; i < kSealKeySize; ++i) {
    const int hi = Hexit(hex[2 * i]), lo = Hexit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return errors::Fail(ErrSealKey);
    // "1f" gives 1 * 16 + 15 = 31.
    key[i] = static_cast<char>(hi * 16 + lo);
  }
  return key;
}

errors::Result<std::string> Seal(std::string_view key, std::string_view plaintext) {
  if (key.size() != kSealKeySize) return errors::Fail(ErrSealKey);
  // GCM loses its protection when a nonce repeats under the same key, so each call draws a new
  // one.
  auto nonce = RandomBytes(kNonce);
  if (!nonce) return errors::Fail(nonce.error());
  std::string out = *nonce;
  // A 5-byte plaintext gives 12 + 5 + 16 = 33 bytes: ciphertext at offset 12, tag at 17. GCM does
  // not pad, so the ciphertext is as long as the plaintext.
  out.resize(kNonce + plaintext.size() + kTag);
  Ctx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0, tail = 0;
  // The order matters: the tag can be read only after EncryptFinal has finished the computation.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, Bytes(key),
                                 Bytes(*nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), Bytes(out, kNonce), &len, Bytes(plaintext),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), Bytes(out, kNonce + len), &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag,
                          Bytes(out, kNonce + plaintext.size())) != 1) {
    return errors::Fail(errors::New("encryption failed"));
  }
  return out;
}

errors::Result<std::string> Open(std::string_view key, std::string_view sealed) {
  if (key.size() != kSealKeySize) return errors::Fail(ErrSealKey);
  // A record of exactly 28 bytes is valid and opens to an empty plaintext.
  if (sealed.size() < kNonce + kTag) return errors::Fail(ErrSealOpen);
  const size_t n = sealed.size() - kNonce - kTag;
  std::string out(n, '\0');
  std::string tag(sealed.substr(kNonce + n));
  Ctx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0, tail = 0;
  // The nonce is read from the first 12 bytes of the record. DecryptUpdate already writes
  // plaintext before anything is verified; DecryptFinal compares the tag, which must be set by
  // then, and out is returned only if that succeeds. Every failure here gives the same error.
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), Bytes(sealed)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), Bytes(out, 0), &len, Bytes(sealed.substr(kNonce)),
                        static_cast<int>(n)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), Bytes(out, static_cast<size_t>(len)), &tail) != 1) {
    return errors::Fail(ErrSealOpen);
  }
  return out;
}

}  // namespace crypto
