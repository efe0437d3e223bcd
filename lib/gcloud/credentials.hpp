#pragma once
// Google service-account credentials, as in the JSON key file that Google Cloud issues for a
// service account.

#include <string>
#include <string_view>

#include "lib/errors/errors.hpp"

namespace gcloud {

struct ServiceAccount {
  std::string client_email;
  std::string private_key;     // PEM, PKCS#8 or PKCS#1
  std::string private_key_id;  // sent as the assertion's key id when present
  std::string token_uri;       // where the signed assertion is exchanged for an access token
  std::string project_id;
};

// The account of a key file's JSON text. Fails when the text is no JSON object, is not of the
// type "service_account", lacks the e-mail, key or token address, or its key cannot sign.
errors::Result<ServiceAccount> ParseServiceAccount(std::string_view json);

}  // namespace gcloud
