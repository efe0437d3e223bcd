#include "app/service/authService/authService.hpp"

namespace authService {

errors::Result<model::Customer> AuthService::findOrCreateGoogleUser(
    const view::GoogleUserInfo& info) const {
  // A returning Google user: only the picture follows Google; name and address stay the
  // account's. A failed lookup of any kind moves on to the next step.
  if (auto found = customers_.FindBy(
          {{Column::Provider, model::kProviderGoogle}, {Column::ProviderID, info.ID}})) {
    found->AvatarURL = info.Picture;
    (void)customers_.Update(found->ID, {{Column::AvatarURL, info.Picture}});
    return found;
  }

  // An account with the same address, whatever its provider, is linked to this Google id.
  // Its active flag is left alone: linking must not undo a deactivation made elsewhere.
  if (auto found = customers_.FindBy(Column::Email, info.Email)) {
    const bool was_verified = found->EmailVerified;
    found->Provider = std::string(model::kProviderGoogle);
    found->ProviderID = info.ID;
    found->AvatarURL = info.Picture;
    found->EmailVerified = true;  // Google has proven the address
    (void)customers_.Update(found->ID, {{Column::Provider, found->Provider},
                                        {Column::ProviderID, found->ProviderID},
                                        {Column::AvatarURL, found->AvatarURL},
                                        {Column::EmailVerified, true}});
    if (!was_verified) (void)email().SendNewUserAdminNotification(info.Email, info.Name, baseURL());
    return found;
  }

  model::Customer customer{
      .Email = info.Email,
      .FirstName = info.GivenName,
      .LastName = info.FamilyName,
      .Role = std::string(model::kRoleUser),
      .Provider = std::string(model::kProviderGoogle),
      .ProviderID = info.ID,
      .AvatarURL = info.Picture,
      .IsActive = true,
      .EmailVerified = true,
      .Lang = "en",
  };
  if (auto created = customers_.Create(customer); !created) {
    return errors::Fail(errors::Wrap("failed to create user", created.error()));
  }
  recordApproval(customer.ID);
  (void)email().SendNewUserAdminNotification(info.Email, info.Name, baseURL());
  return customer;
}

}  // namespace authService
