/*
 * Covers the customer record at three levels: the plain model, its JSON form and its row in the
 * database. The first two tests need no database and check names, roles and which members the JSON
 * leaves out. The others use the account service's fixture to check insert defaults, soft
 * deletion, updates limited to the named columns, and the upgrade of an incomplete refresh token
 * table.
 */
#include <boost/json/serialize.hpp>

#include "app/utils/responseErrors/response_errors.hpp"
#include "app/view/customer.hpp"
#include "tests/app/service/authService/fixture.hpp"

namespace auth_test {
namespace {

TEST(CustomerRecord, NamesRolesAndSession) {
  model::Customer c{
      .ID = 3, .Email = "a@b.test", .FirstName = "Ada", .Role = "admin", .Lang = "pl"};
  // First and last name are joined by a space even when one of them is empty, which leaves "Ada "
  // here and " Lovelace" below. The address stands in only when both are empty.
  EXPECT_EQ(c.FullName(), "Ada ");
  EXPECT_TRUE(c.IsAdmin());
  EXPECT_TRUE(c.CanManageUsers());
  c.FirstName.clear();
  EXPECT_EQ(c.FullName(), "a@b.test");
  c.LastName = "Lovelace";
  EXPECT_EQ(c.FullName(), " Lovelace");
  // Role names are compared with regard to case.
  c.Role = "Admin";
  EXPECT_FALSE(c.IsAdmin());
  const model::UserSession s = c.ToSession();
  EXPECT_EQ(s, (model::UserSession{.UserID = 3,
                                   .Email = "a@b.test",
                                   .Username = "",
                                   .Role = "Admin",
                                   .FirstName = "",
                                   .LastName = "Lovelace",
                                   .Lang = "pl"}));
}

TEST(CustomerRecord, JSONNeverShowsSecrets) {
  model::Customer c{.ID = 3,
                    .Email = "a@b.test",
                    .Password = "$2a$10$secret",
                    .EmailVerificationToken = "vtoken",
                    .EmailVerificationExpires = model::DateTime{},
                    .PasswordResetToken = "rtoken",
                    .PasswordResetExpires = model::DateTime{},
                    .LastPasswordResetRequest = model::DateTime{},
                    .DeletedAt = model::DateTime{}};
  const std::string json = boost::json::serialize(view::CustomerJSON(c));
  // The whole text is searched, values included, and the sample values contain these words, so a
  // secret under another key would be found too. The last three names are missing only because
  // their fields are unset; the end of the test sets two of them.
  for (const char* hidden : {"password", "secret", "token", "expires", "reset", "deleted",
                             "provider_id", "avatar_url", "last_login_at"}) {
    EXPECT_EQ(json.find(hidden), std::string::npos) << hidden << " in " << json;
  }
  c.ProviderID = "g-1";
  c.LastLoginAt = model::DateTime{};
  const boost::json::object o = view::CustomerJSON(c);
  EXPECT_TRUE(o.contains("provider_id"));
  EXPECT_TRUE(o.contains("last_login_at"));
}

class Records : public AuthFixture {};

TEST_F(Records, InsertDefaultsAndSoftDeletion) {
  model::Customer c{.Email = "a@shop.test"};
  ASSERT_TRUE(auth_->customers().Create(c).has_value());
  // Create writes the defaults back into the caller's record, so it matches the stored row without
  // a second read.
  EXPECT_EQ(c.Role, "user");
  EXPECT_EQ(c.Provider, "local");
  EXPECT_EQ(c.Lang, "en");
  EXPECT_TRUE(c.IsActive);
  auto read = auth_->customers().FindByID(c.ID);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->Role, "user");
  EXPECT_TRUE(read->IsActive);
  EXPECT_FALSE(read->EmailVerified);

  db_.Exec("UPDATE norvo_customers SET deleted_at = NOW(6)");
  EXPECT_TRUE(
      errors::Is(auth_->customers().FindBy(authService::Column::Email, "a@shop.test").error(),
                 sql::ErrRecordNotFound));
  // The record layer reports sql::ErrRecordNotFound for such a row; the service turns that into
  // its own ErrUserNotFound.
  EXPECT_TRUE(auth_->GetUserByID(c.ID).error().SameAs(responseErrors::ErrUserNotFound));
  // Nothing is written to a soft-deleted row, and the unique address still holds.
  EXPECT_EQ(*auth_->customers().Update(c.ID, {{authService::Column::FirstName, "x"}}), 0u);
  model::Customer again{.Email = "a@shop.test"};
  EXPECT_TRUE(errors::Is(auth_->customers().Create(again).error(), sql::ErrDuplicateEntry));
}

TEST_F(Records, SavesWriteOnlyTheirColumns) {
  model::Customer c = Account("a@shop.test");
  // Another request changes the name meanwhile; the sign-in time write keeps it.
  db_.Exec("UPDATE norvo_customers SET first_name = 'Changed'");
  // Had the sign-in saved the whole record it read, a name changed in between could be lost.
  ASSERT_TRUE(auth_->Login({.Email = "a@shop.test", .Password = "Password123"}).has_value());
  EXPECT_EQ(auth_->GetUserByID(c.ID)->FirstName, "Changed");
  // An empty string is stored as such, while nullptr clears the column to NULL and reads back as
  // nullopt.
  ASSERT_TRUE(auth_->customers()
                  .Update(c.ID, {{authService::Column::FirstName, ""},
                                 {authService::Column::LastLoginAt, nullptr}})
                  .has_value());
  auto read = auth_->GetUserByID(c.ID);
  EXPECT_EQ(read->FirstName, "");
  EXPECT_EQ(read->LastLoginAt, std::nullopt);
}

// A table made elsewhere before the upgrades existed gets the columns and indexes it lacks.
TEST_F(Records, RefreshTableIsBroughtUpToDate) {
  // The version table is dropped as well, so the next run finds no record of upgrades already
  // made.
  db_.Exec(
      "DROP TABLE norvo_refresh_tokens; DROP TABLE norvo_schema_version; CREATE TABLE "
      "norvo_refresh_tokens (id BIGINT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, customer_id "
      "BIGINT UNSIGNED NOT NULL)");
  ASSERT_TRUE(upgrade::Run(*db_.Pool()).has_value());
  // The two columns created above plus the five that the upgrade adds.
  EXPECT_EQ(Count("information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
                  "'norvo_refresh_tokens'"),
            7);
  // STATISTICS has a row for each column of each index, and NON_UNIQUE = 0 marks unique ones, so 1
  // means that a single unique index covers token_hash.
  EXPECT_EQ(Count("information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
                  "TABLE_NAME = 'norvo_refresh_tokens' AND COLUMN_NAME = 'token_hash' AND "
                  "NON_UNIQUE = 0"),
            1);
  EXPECT_EQ(Count("information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
                  "TABLE_NAME = 'norvo_refresh_tokens' AND COLUMN_NAME = 'customer_id'"),
            1);
  model::Customer c = Account("a@shop.test");
  // Opening a session writes to the repaired table, which shows that its columns are usable and
  // not merely present.
  EXPECT_TRUE(auth_->issueSession(c).has_value());
}

}  // namespace
}  // namespace auth_test
