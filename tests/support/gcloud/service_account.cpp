/*
 * Generates an RSA key pair, encodes both halves as PEM and places the private half in a
 * Google-style key file. WriteServiceAccountFile runs the whole path and hands the pair back, so
 * the caller can check signatures made with the file. Failures are thrown as std::runtime_error.
 */
#include "tests/support/gcloud/service_account.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/stat.h>

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace gcloudtest {
namespace {

std::string ToPEM(EVP_PKEY* key, bool private_part) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  // No cipher or passphrase is given, so the private key is written unencrypted and can be read
  // without a prompt.
  const int ok =
      private_part ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                   : PEM_write_bio_PUBKEY(bio.get(), key);
  if (ok != 1) throw std::runtime_error("service account: PEM encoding failed");
  char* data = nullptr;
  // The bytes belong to the BIO and have no terminating NUL, so they are copied by length before
  // it is freed.
  const long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

}  // namespace

ServiceAccountKey NewKey() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
  if (!key) throw std::runtime_error("service account: key generation failed");
  return {ToPEM(key.get(), true), ToPEM(key.get(), false)};
}

std::string ServiceAccountJSON(const ServiceAccountKey& key, const std::string& token_uri) {
  return boost::json::serialize(
      boost::json::object{{"type", "service_account"},
                          {"project_id", "norvo-test"},
                          {"private_key_id", "test-key-1"},
                          {"private_key", key.private_key_pem},
                          {"client_email", "translator@norvo-test.iam.gserviceaccount.com"},
                          {"client_id", "1"},
                          {"token_uri", token_uri}});
}

ServiceAccountKey WriteServiceAccountFile(const std::filesystem::path& path,
                                          const std::string& token_uri) {
  // Each call makes a new key, so overwriting a file also ends its match with the previously
  // returned public key.
  ServiceAccountKey key = NewKey();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << ServiceAccountJSON(key, token_uri);
    if (!out) throw std::runtime_error("service account: cannot write " + path.string());
  }
  ::chmod(path.c_str(), 0600);
  return key;
}

}  // namespace gcloudtest
