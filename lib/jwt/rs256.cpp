/*
 * Signs text with an RSA private key given as PEM and returns the signature as base64url. Each
 * OpenSSL object is held by a unique_ptr, so every early return frees what was made so far.
 */
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "lib/jwt/jwt.hpp"

namespace jwt {
namespace {

errors::Error OpenSSLError(std::string_view context) {
  std::string detail;
  // Takes the oldest entry of the thread's OpenSSL error queue, usually the root cause. The rest
  // is cleared so that a later failure on this thread does not report it.
  if (unsigned long code = ERR_get_error(); code != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    detail = buf;
  }
  ERR_clear_error();
  return errors::New(std::string(context) + (detail.empty() ? "" : ": " + detail));
}

}  // namespace

errors::Result<std::string> SignRS256(std::string_view signing_input,
                                      std::string_view pem_private_key) {
  // The BIO reads the caller's memory without copying it, so pem_private_key must stay valid until
  // the key is parsed.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem_private_key.data(), static_cast<int>(pem_private_key.size())), &BIO_free);
  if (!bio) return errors::Fail(OpenSSLError("rs256: out of memory"));
  // No pass phrase callback: an encrypted key fails instead of prompting on the terminal.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(
          bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr),
      &EVP_PKEY_free);
  if (!key) return errors::Fail(OpenSSLError("rs256: could not read the private key"));
  // EVP_DigestSign works with other key types as well; an EC key would yield a signature that is
  // not RS256.
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
    return errors::Fail(errors::New("rs256: the private key is not an RSA key"));
  }

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  size_t size = 0;
  // With a null output buffer EVP_DigestSign only reports the room needed, 256 bytes for a
  // 2048-bit key, which makes 342 characters of base64url.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &size,
                     reinterpret_cast<const unsigned char*>(signing_input.data()),
                     signing_input.size()) != 1) {
    return errors::Fail(OpenSSLError("rs256: signing failed"));
  }
  std::string signature(size, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(signing_input.data()),
                     signing_input.size()) != 1) {
    return errors::Fail(OpenSSLError("rs256: signing failed"));
  }
  // The second call stores the length actually written in size, which may be less than the room
  // asked for.
  signature.resize(size);
  return Base64UrlEncode(signature);
}

}  // namespace jwt
