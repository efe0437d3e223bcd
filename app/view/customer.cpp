/*
 * Builds the reply objects for accounts, sessions and sign-in by naming each member, so a new
 * model field stays out of replies until it is added here.
 */
#include "app/view/customer.hpp"

#include "app/view/datetime.hpp"

namespace view {

boost::json::object CustomerJSON(const model::Customer& c) {
  boost::json::object o;
  o["id"] = c.ID;
  o["email"] = c.Email;
  o["first_name"] = c.FirstName;
  o["last_name"] = c.LastName;
  o["role"] = c.Role;
  o["provider"] = c.Provider;
  // An empty provider id or avatar is left out, so clients must expect a missing member rather
  // than an empty string.
  if (!c.ProviderID.empty()) o["provider_id"] = c.ProviderID;
  if (!c.AvatarURL.empty()) o["avatar_url"] = c.AvatarURL;
  o["is_active"] = c.IsActive;
  o["email_verified"] = c.EmailVerified;
  // The optional is read only when set; without a recorded login the member is absent, not null.
  if (c.LastLoginAt) o["last_login_at"] = FormatDateTime(*c.LastLoginAt);
  o["lang"] = c.Lang;
  o["created_at"] = FormatDateTime(c.CreatedAt);
  o["updated_at"] = FormatDateTime(c.UpdatedAt);
  return o;
}

boost::json::object SessionJSON(const model::UserSession& s) {
  return {{"user_id", s.UserID}, {"email", s.Email},          {"username", s.Username},
          {"role", s.Role},      {"first_name", s.FirstName}, {"last_name", s.LastName},
          {"lang", s.Lang}};
}

boost::json::object AuthResponseJSON(const model::AuthResponse& r) {
  return {{"access_token", r.AccessToken},
          {"token_type", r.TokenType},
          {"expires_in", r.ExpiresIn},
          {"user", SessionJSON(r.User)}};
}

}  // namespace view
