/*
 * Checks how sql::ParseDSN splits a data source name into its fields. One table pairs texts with
 * the fields expected from them, the other lists texts that must fail with an error under a common
 * prefix.
 */
#include <gtest/gtest.h>

#include "lib/sql/sql.hpp"

namespace {

struct DsnCase {
  const char* dsn;
  const char* user;
  const char* password;
  const char* host;
  unsigned port;
  const char* database;
};

TEST(ParseDSN, SplitsCredentialsAddressAndName) {
  const DsnCase cases[] = {
      {"root:secret@tcp(127.0.0.1:3306)/norvo?charset=utf8mb4&parseTime=True&loc=Local", "root",
       "secret", "127.0.0.1", 3306, "norvo"},
      // The password ends at the last '@' before the address and may hold ':' '@' '/'.
      {"u:p:a@s/s@tcp(db.local:3307)/shop?charset=utf8mb4", "u", "p:a@s/s", "db.local", 3307,
       "shop"},
      {"u:@tcp(localhost:0)/x", "u", "", "localhost", 0, "x"},
      {":@tcp(:3306)/", "", "", "127.0.0.1", 3306, ""},
      {"u:p@tcp([::1]:3310)/d", "u", "p", "::1", 3310, "d"},
      {"/plain", "", "", "127.0.0.1", 3306, "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dsn);
    auto opts = sql::ParseDSN(c.dsn);
    ASSERT_TRUE(opts) << opts.error().What();
    EXPECT_EQ(opts->user, c.user);
    EXPECT_EQ(opts->password, c.password);
    EXPECT_EQ(opts->host, c.host);
    EXPECT_EQ(opts->port, c.port);
    EXPECT_EQ(opts->database, c.database);
    // Applies to the cases without a charset parameter too, which makes utf8mb4 the default.
    EXPECT_EQ(opts->charset, "utf8mb4");
  }
}

TEST(ParseDSN, RefusesTextsThatDoNotParse) {
  for (const char* dsn : {"no slash at all", "u:p@tcp(host:port)/d", "u:p@tcp(h:70000)/d",
                          "u:p@tcp(h:1/d", "u:p@unix(/tmp/s)/d", "u:p@tcp(h:1)/d?bogus=1",
                          "u:p@tcp(h:1)/d?loc=UTC", "u:p@tcp(h:1)/d?parseTime=maybe"}) {
    SCOPED_TRACE(dsn);
    auto opts = sql::ParseDSN(dsn);
    ASSERT_FALSE(opts);
    EXPECT_TRUE(opts.error().What().starts_with("invalid DSN: ")) << opts.error().What();
  }
}

}  // namespace
