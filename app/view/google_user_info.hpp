#pragma once
// The reply of Google's user-information endpoint (version 2), as far as sign-in uses it.

#include <string>
#include <string_view>

#include "lib/errors/errors.hpp"

namespace view {

struct GoogleUserInfo {
  std::string ID;              // "id"
  std::string Email;           // "email"
  bool VerifiedEmail = false;  // "verified_email"
  std::string Name;            // "name"
  std::string GivenName;       // "given_name"
  std::string FamilyName;      // "family_name"
  std::string Picture;         // "picture"

  friend bool operator==(const GoogleUserInfo&, const GoogleUserInfo&) = default;
};

// Decodes a JSON object; other members are ignored, missing or null ones stay empty (false). A
// body that is not JSON, not an object (null gives an empty record) or has a member of the wrong
// type is an error whose text quotes nothing of the body.
errors::Result<GoogleUserInfo> DecodeGoogleUserInfo(std::string_view body);

}  // namespace view
