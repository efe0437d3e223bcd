/*
 * Decodes the user-information reply by parsing with an error code and checking each member's type
 * before reading it, so malformed input comes back as an error result.
 */
#include "app/view/google_user_info.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

namespace view {
namespace {

// The name comes from the decoder's own literals, not from the body.
errors::Error WrongType(std::string_view member) {
  return errors::Errorf("json: cannot decode member {} of the user information", member);
}

}  // namespace

errors::Result<GoogleUserInfo> DecodeGoogleUserInfo(std::string_view body) {
  boost::system::error_code ec;
  const boost::json::value v = boost::json::parse(body, ec);
  if (ec) return errors::Fail(errors::Errorf("json: {}", ec.message()));
  GoogleUserInfo info;
  if (v.is_null()) return info;
  if (!v.is_object()) {
    return errors::Fail(errors::New("json: the user information is not an object"));
  }
  const auto& o = v.get_object();
  // Pairs each member with the field it fills, so one loop applies the same rules to all the
  // texts.
  const std::pair<std::string_view, std::string GoogleUserInfo::*> texts[] = {
      {"id", &GoogleUserInfo::ID},
      {"email", &GoogleUserInfo::Email},
      {"name", &GoogleUserInfo::Name},
      {"given_name", &GoogleUserInfo::GivenName},
      {"family_name", &GoogleUserInfo::FamilyName},
      {"picture", &GoogleUserInfo::Picture},
  };
  for (const auto& [member, field] : texts) {
    const auto* m = o.if_contains(member);
    // {"name": null} leaves Name empty, while {"name": 5} fails at the next check.
    if (m == nullptr || m->is_null()) continue;
    if (!m->is_string()) return errors::Fail(WrongType(member));
    info.*field = std::string(m->get_string());
  }
  // Only a JSON true sets the flag; the string "true" is a type error.
  if (const auto* m = o.if_contains("verified_email"); m != nullptr && !m->is_null()) {
    if (!m->is_bool()) return errors::Fail(WrongType("verified_email"));
    info.VerifiedEmail = m->get_bool();
  }
  return info;
}

}  // namespace view
