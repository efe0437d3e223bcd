#pragma once
// Account records: the customer account (norvo_customers), the stored refresh token
// (norvo_refresh_tokens), the public view of a signed-in user, the sign-in reply and the request
// bodies of the account endpoints.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/model/datetime.hpp"

namespace model {

// Text-valued enumerations, stored as plain text.
using CustomerRole = std::string;
inline constexpr std::string_view kRoleUser = "user";
inline constexpr std::string_view kRoleAdmin = "admin";
using AuthProvider = std::string;
inline constexpr std::string_view kProviderLocal = "local";
inline constexpr std::string_view kProviderGoogle = "google";

struct UserSession {
  uint64_t UserID = 0;
  std::string Email{};
  std::string Username{};
  std::string Role{};
  std::string FirstName{};
  std::string LastName{};
  std::string Lang{};

  friend bool operator==(const UserSession&, const UserSession&) = default;
};

struct Customer {
  uint64_t ID = 0;
  std::string Email{};
  std::string Password{};  // bcrypt hash; empty for accounts made by Google sign-in
  std::string FirstName{};
  std::string LastName{};
  CustomerRole Role{};
  AuthProvider Provider{};
  std::string ProviderID{};
  std::string AvatarURL{};
  bool IsActive = false;
  bool EmailVerified = false;
  // SHA-256 hex of the pending verification token (the raw token is only in the e-mail).
  std::string EmailVerificationToken{};
  std::optional<DateTime> EmailVerificationExpires{};
  // SHA-256 hex of the pending reset token.
  std::string PasswordResetToken{};
  std::optional<DateTime> PasswordResetExpires{};
  std::optional<DateTime> LastPasswordResetRequest{};
  std::optional<DateTime> LastLoginAt{};
  std::string Lang{};
  DateTime CreatedAt{};
  DateTime UpdatedAt{};
  std::optional<DateTime> DeletedAt{};

  static constexpr std::string_view TableName() { return "norvo_customers"; }

  bool IsAdmin() const { return Role == kRoleAdmin; }
  bool CanManageUsers() const { return IsAdmin(); }
  // "First Last" when either name is set (a lone first name keeps its trailing space), else the
  // e-mail.
  std::string FullName() const {
    if (FirstName.empty() && LastName.empty()) return Email;
    return FirstName + " " + LastName;
  }
  // The names that are set, joined by one blank; empty when neither is (a greeting without one).
  std::string PersonName() const {
    if (FirstName.empty() || LastName.empty()) return FirstName + LastName;
    return FirstName + " " + LastName;
  }
  UserSession ToSession() const {
    return UserSession{.UserID = ID,
                       .Email = Email,
                       .Username = "",
                       .Role = Role,
                       .FirstName = FirstName,
                       .LastName = LastName,
                       .Lang = Lang};
  }
};

struct RefreshToken {
  uint64_t ID = 0;
  uint64_t CustomerID = 0;
  std::string TokenHash{};
  DateTime ExpiresAt{};
  DateTime CreatedAt{};
  uint64_t SessionID = 0;  // the session it belongs to (norvo_sessions)
  // When it was exchanged: a spent token stays as a mark until it expires, so that showing it
  // again is recognised.
  std::optional<DateTime> SpentAt{};

  static constexpr std::string_view TableName() { return "norvo_refresh_tokens"; }
};

// One signed-in session (norvo_sessions): started by a sign-in, kept by every refresh of its
// tokens, ended by sign-out, a password reset, an administrator or a stolen token shown again.
struct Session {
  uint64_t ID = 0;
  uint64_t CustomerID = 0;
  DateTime CreatedAt{};
  DateTime LastRefreshedAt{};
  DateTime LastActiveAt{};  // its last authenticated request, to the minute
  DateTime ExpiresAt{};  // its newest refresh token's expiry
  std::string UserAgent{};
  std::string Client{};  // the client address that started it
  std::optional<DateTime> EndedAt{};

  static constexpr std::string_view TableName() { return "norvo_sessions"; }
};

struct AuthResponse {
  std::string AccessToken{};
  std::string TokenType = "Bearer";
  int64_t ExpiresIn = 0;
  UserSession User{};
};

struct LoginRequest {
  std::string Email{};
  std::string Password{};
};

struct RegisterRequest {
  std::string Email{};
  std::string Password{};
  std::string ConfirmPassword{};
  std::string FirstName{};
  std::string LastName{};
  std::string Lang{};
};

struct CompleteRegistrationRequest {
  std::string Token{};
};

struct ResetPasswordRequest {
  std::string Token{};
  std::string Password{};
};

}  // namespace model
