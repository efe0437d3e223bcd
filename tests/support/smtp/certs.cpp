/*
 * Builds a small certificate authority setup with OpenSSL and writes it as PEM files for TLS
 * tests. Two self-signed CAs are made in memory, and each server certificate gets a fresh key and
 * is signed by one of them. Only the first CA's certificate reaches the disk, so a client given
 * that file has no way to verify what the second one signed. Any step that goes through Check
 * throws on failure.
 */
#include "tests/support/smtp/certs.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace smtptest {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Check(key != nullptr, "key generation");
  return key;
}

// `issuer` is the certificate itself for a self-signed one. There is no configuration database
// behind the context, so `value` must be complete in itself. X509_add_ext stores a copy, which is
// why the extension is freed here.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr && X509_add_ext(cert, ext, -1) == 1, "extension");
  X509_EXTENSION_free(ext);
}

// A CA certificate when issuer is null (self-signed), else a server certificate for `names`.
CertPtr NewCert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                const char* names) {
  // Gives each certificate made in this process its own serial number, as an issuer must not
  // repeat one. The counter is not locked.
  static long serial = 1;
  CertPtr cert(X509_new(), X509_free);
  X509* c = cert.get();
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  Check(X509_set_version(c, 2) == 1, "version");
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial++);
  // Valid from an hour ago, so a slightly late clock still accepts it, until a day from now.
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // A CA names itself as issuer; a server certificate takes the CA's subject, by which a client
  // finds the CA.
  X509* signer = issuer ? issuer : c;
  Check(X509_set_issuer_name(c, X509_get_subject_name(signer)) == 1, "issuer");
  Check(X509_set_pubkey(c, key) == 1, "public key");
  if (issuer == nullptr) {
    AddExtension(c, c, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(c, signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(c, signer, NID_ext_key_usage, "serverAuth");
    AddExtension(c, signer, NID_subject_alt_name, names);
  }
  // Must come last: the signature covers all the fields and extensions set above. X509_sign
  // returns the signature's length, hence the test for more than 0.
  Check(X509_sign(c, issuer_key ? issuer_key : key, EVP_sha256()) > 0, "signature");
  return cert;
}

std::string WriteCert(const std::filesystem::path& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "w");
  Check(f != nullptr && PEM_write_X509(f, cert) == 1, "write certificate");
  std::fclose(f);
  return path.string();
}

// With no cipher given, the key is written unencrypted and loads without a passphrase.
std::string WriteKey(const std::filesystem::path& path, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  Check(f != nullptr && PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "write key");
  std::fclose(f);
  return path.string();
}

// `stem` is both the common name and the file name: "server" gives server.pem and server.key. The
// host names a client checks come from `names`.
KeyPair Issue(const std::filesystem::path& dir, const char* stem, X509* ca, EVP_PKEY* ca_key,
              const char* names) {
  KeyPtr key = NewKey();
  CertPtr cert = NewCert(key.get(), stem, ca, ca_key, names);
  return {WriteCert(dir / (std::string(stem) + ".pem"), cert.get()),
          WriteKey(dir / (std::string(stem) + ".key"), key.get())};
}

}  // namespace

TestPki MakeTestPki() {
  // mkdtemp overwrites the X's in place, so `pattern` holds the real path only after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "smtp-pki-XXXXXX").string();
  Check(mkdtemp(pattern.data()) != nullptr, "temporary folder");
  std::filesystem::path dir = pattern;

  KeyPtr ca_key = NewKey();
  CertPtr ca = NewCert(ca_key.get(), "Test CA", nullptr, nullptr, nullptr);
  KeyPtr other_ca_key = NewKey();
  CertPtr other_ca = NewCert(other_ca_key.get(), "Unknown CA", nullptr, nullptr, nullptr);

  const char* local = "DNS:localhost,IP:127.0.0.1,IP:::1";
  TestPki pki;
  pki.ca_file = WriteCert(dir / "ca.pem", ca.get());
  pki.server = Issue(dir, "server", ca.get(), ca_key.get(), local);
  // This one and the next each have a single defect, a wrong name or an unknown signer, so a
  // refused handshake points to one check.
  pki.wrong_name = Issue(dir, "wrong-name", ca.get(), ca_key.get(), "DNS:other.invalid");
  pki.untrusted = Issue(dir, "untrusted", other_ca.get(), other_ca_key.get(), local);
  return pki;
}

}  // namespace smtptest
