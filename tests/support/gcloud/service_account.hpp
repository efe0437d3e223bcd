#pragma once
// Service-account key files with a fresh RSA key, for tests that start the service or build its
// credentials.

#include <filesystem>
#include <string>

namespace gcloudtest {

struct ServiceAccountKey {
  std::string private_key_pem;  // PKCS#8
  std::string public_key_pem;   // to check signatures with
};

// A new 2048-bit RSA key.
ServiceAccountKey NewKey();

// The JSON of a key file of type "service_account" for the key, exchanging at token_uri.
std::string ServiceAccountJSON(const ServiceAccountKey& key, const std::string& token_uri);

// Writes a key file with a fresh key to path (mode 0600); returns the key.
ServiceAccountKey WriteServiceAccountFile(const std::filesystem::path& path,
                                          const std::string& token_uri);

}  // namespace gcloudtest
