/*
 * Turns the JSON text of a service-account key into a ServiceAccount, checking its type, then the
 * required members, and finally the key itself by a trial signature. The first failed check
 * decides the error.
 */
#include "lib/gcloud/credentials.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "lib/jwt/jwt.hpp"

namespace gcloud {
namespace {

// The member's text; empty when absent or not a text.
std::string Member(const boost::json::object& o, std::string_view name) {
  // Folding absent and non-text members into an empty string lets the caller use one emptiness
  // test for both.
  const boost::json::value* v = o.if_contains(name);
  if (v == nullptr || !v->is_string()) return {};
  return std::string(v->get_string());
}

}  // namespace

errors::Result<ServiceAccount> ParseServiceAccount(std::string_view json) {
  boost::system::error_code ec;
  boost::json::value doc = boost::json::parse(json, ec);
  if (ec) return errors::Fail(errors::Errorf("credentials are not JSON: {}", ec.message()));
  if (!doc.is_object()) return errors::Fail(errors::New("credentials are not a JSON object"));
  const boost::json::object& o = doc.get_object();

  // Checked first, so credentials of another type are reported as such and not as lacking a
  // member.
  const std::string type = Member(o, "type");
  if (type != "service_account") {
    return errors::Fail(errors::Errorf("unsupported credentials type \"{}\"", type));
  }
  // Only the e-mail, key and token address are required below; `private_key_id` and `project_id`
  // may stay empty.
  ServiceAccount account{Member(o, "client_email"), Member(o, "private_key"),
                         Member(o, "private_key_id"), Member(o, "token_uri"),
                         Member(o, "project_id")};
  if (account.client_email.empty())
    return errors::Fail(errors::New("credentials lack client_email"));
  if (account.private_key.empty()) return errors::Fail(errors::New("credentials lack private_key"));
  if (account.token_uri.empty()) return errors::Fail(errors::New("credentials lack token_uri"));
  // A key that cannot sign would only show up at the first translation; refuse it now.
  if (auto signed_probe = jwt::SignRS256("probe", account.private_key); !signed_probe) {
    // The signature itself is discarded; only whether signing succeeded matters.
    return errors::Fail(errors::Wrap("unusable private_key", signed_probe.error()));
  }
  return account;
}

}  // namespace gcloud
