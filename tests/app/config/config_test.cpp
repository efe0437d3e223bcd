/*
 * Pins how the process configuration is built from environment variables and a .env file: the
 * defaults, the variables that feed the fields, how values are parsed, and what is left in a
 * section when one of its values is refused. The load tests share one path: prepare variables or a
 * .env, run the loader with stderr captured, then compare the returned struct and the logged lines
 * with their timestamps stripped. The lines are compared as a whole list, so an extra, absent or
 * reordered message fails a test just as a wrong value does. The last test needs no environment
 * and checks the database connection string built from a hand-filled struct.
 */
#include "app/config/config.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/config/isolated_env.hpp"

namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using config_test::StripTimestamps;

// An absent .env is reported but does not stop loading, so a test that writes no file has to
// expect this line first.
constexpr const char* kNoDotenv =
    "ERROR not possible to load env: open .env: no such file or directory";

class LoadTest : public config_test::IsolatedEnv {
 protected:
  // Replaces the content of lines; nothing from an earlier load is kept.
  config::Config LoadCapturing(Strings* lines) {
    ::testing::internal::CaptureStderr();
    // GoogleTest allows one stderr capture at a time, so nothing between the start and the end of
    // the capture may return early, or the next load could not start its own.
    config::Config cfg = config::load();
    *lines = StripTimestamps(::testing::internal::GetCapturedStderr());
    return cfg;
  }
};

// The expected values are written out as literals, so a changed default has to be changed here
// too.
TEST_F(LoadTest, DefaultsWithNoVariablesAndNoDotenv) {
  Strings lines;
  const config::Config cfg = LoadCapturing(&lines);
  // The absent file is the one thing logged: unset variables are not errors in any section.
  EXPECT_EQ(lines, Strings{kNoDotenv});

  EXPECT_EQ(cfg.Server.Port, 3000);
  EXPECT_EQ(cfg.Server.Host, "0.0.0.0");
  // Durations compare by length, not by unit, so 10s would also equal a field holding 10000ms.
  EXPECT_EQ(cfg.Server.HeaderTimeout, 10s);
  EXPECT_EQ(cfg.Server.IOTimeout, 30s);
  EXPECT_EQ(cfg.Server.IdleTimeout, 60s);
  EXPECT_EQ(cfg.Server.MaxConnections, 0);
  EXPECT_EQ(cfg.Server.CpuThreads, 0);
  EXPECT_EQ(cfg.Server.BlockingThreads, 16);
  EXPECT_EQ(cfg.Server.OffloadQueueLimit, 1024);
  EXPECT_EQ(cfg.Server.LogFormat, "text");
  EXPECT_EQ(cfg.Server.TrustedProxies, Strings{});
  // One tuple per group, so a mismatch prints the whole group at once.
  EXPECT_EQ(std::make_tuple(cfg.Server.GoogleThreads, cfg.Server.GoogleQueueLimit,
                            cfg.Server.TranslateThreads, cfg.Server.TranslateQueueLimit),
            std::make_tuple(int64_t{8}, int64_t{256}, int64_t{8}, int64_t{256}));
  EXPECT_EQ(cfg.Server.MetricsHost, "127.0.0.1");
  EXPECT_EQ(cfg.Server.MetricsPort, 0);

  EXPECT_EQ(cfg.Database.Host, "localhost");
  // Unlike the server port, this one has no built-in number and stays 0 until DB_PORT gives one.
  EXPECT_EQ(cfg.Database.Port, 0);
  EXPECT_EQ(cfg.Database.User, "");
  EXPECT_EQ(cfg.Database.Password, "");
  EXPECT_EQ(cfg.Database.Name, "");
  EXPECT_EQ(cfg.Database.SSLMode, "disable");
  EXPECT_EQ(cfg.Database.MaxIdleConns, 10);
  EXPECT_EQ(cfg.Database.MaxOpenConns, 100);
  EXPECT_EQ(cfg.Database.ConnMaxLifetime, 1h);
  EXPECT_EQ(cfg.Database.ConflictRetries, 5);
  EXPECT_TRUE(cfg.Database.SyncWait);

  EXPECT_EQ(cfg.Auth.JWTSecret, "");
  EXPECT_EQ(cfg.Auth.JWTExpiration, 0);
  EXPECT_EQ(cfg.Auth.RefreshExpiration, 0);
  const config::ThrottleConfig& t = cfg.Auth.Throttle;
  // In these tuples the limits come first, then the window, then the block time.
  EXPECT_EQ(std::make_tuple(t.PairLimit, t.PairWindow, t.PairBlock),
            std::make_tuple(int64_t{5}, std::chrono::nanoseconds(15min),
                            std::chrono::nanoseconds(15min)));
  EXPECT_EQ(
      std::make_tuple(t.AddressLimit, t.AddressWindow, t.AddressBlock),
      std::make_tuple(int64_t{50}, std::chrono::nanoseconds(1h), std::chrono::nanoseconds(1h)));
  EXPECT_EQ(
      std::make_tuple(t.ClientFailureLimit, t.ClientRequestLimit, t.ClientWindow, t.ClientBlock),
      std::make_tuple(int64_t{50}, int64_t{20}, std::chrono::nanoseconds(15min),
                      std::chrono::nanoseconds(15min)));
  EXPECT_EQ(t.GoogleCallbackLimit, 30);
  EXPECT_EQ(t.RefreshFailureLimit, 50);
  EXPECT_EQ(t.RefusalDelay, 1s);
  EXPECT_EQ(cfg.Auth.ReuseGrace, 10s);
  // 720 hours are 30 days; the duration texts in these tests go no higher than hours.
  EXPECT_EQ(cfg.Auth.SessionRetention, 720h);
  EXPECT_EQ(cfg.Auth.VerificationResendSpacing, 1min);

  EXPECT_EQ(cfg.OAuth.Google.ClientID, "");
  EXPECT_EQ(cfg.OAuth.Google.ClientSecret, "");
  EXPECT_EQ(cfg.OAuth.Google.RedirectURL, "");
  EXPECT_EQ(cfg.OAuth.Google.Scopes, Strings{});
  EXPECT_EQ(cfg.OAuth.Google.AuthURL, "https://accounts.google.com/o/oauth2/auth");
  EXPECT_EQ(cfg.OAuth.Google.TokenURL, "https://oauth2.googleapis.com/token");
  EXPECT_EQ(cfg.OAuth.Google.UserInfoURL, "https://www.googleapis.com/oauth2/v2/userinfo");

  EXPECT_EQ(cfg.App.Name, "Tovira Manager");
  EXPECT_EQ(cfg.App.Version, "1.0.0");
  EXPECT_EQ(cfg.App.Environment, "development");
  EXPECT_EQ(cfg.App.BaseURL, "http://localhost:5173");
  EXPECT_EQ(cfg.App.DataDir, "");

  EXPECT_EQ(cfg.Email.SMTPHost, "localhost");
  EXPECT_EQ(cfg.Email.SMTPPort, 587);
  EXPECT_EQ(cfg.Email.SMTPUser, "");
  EXPECT_EQ(cfg.Email.SMTPPassword, "");
  EXPECT_EQ(cfg.Email.FromEmail, "noreply@example.com");
  EXPECT_EQ(cfg.Email.FromName, "Tovira Manager");
  EXPECT_EQ(cfg.Email.AdminEmail, "admin@example.com");
  EXPECT_FALSE(cfg.Email.Enabled);
  EXPECT_EQ(cfg.Email.SMTPGreetingTimeout, 5min);
  EXPECT_EQ(cfg.Email.SMTPCommandTimeout, 5min);
  EXPECT_EQ(cfg.Email.SMTPDataTimeout, 2min);
  EXPECT_EQ(cfg.Email.SMTPBlockTimeout, 3min);
  EXPECT_EQ(cfg.Email.SMTPFinalTimeout, 10min);

  // The extra parentheses are needed: the preprocessor does not treat braces as grouping and would
  // split the macro's arguments at the comma between the items. One-item lists do without them.
  EXPECT_EQ(cfg.I18n.Langs, (Strings{"en", "pl"}));
  EXPECT_EQ(cfg.Pdf.ServerUrl, "http://localhost:8000");
  EXPECT_EQ(cfg.GoogleTranslate.CredentialsFile, "");
  EXPECT_EQ(cfg.GoogleTranslate.ProjectID, "");
  EXPECT_FALSE(cfg.ProductText.AllowActiveContent);
  EXPECT_EQ(cfg.ProductText.ShopNames, Strings{});
  EXPECT_EQ(cfg.Housekeeping.Interval, 1min);
  EXPECT_EQ(cfg.Housekeeping.Batch, 1000);
}

// The values differ from the defaults pinned above, so a variable that is not read shows up as its
// default.
TEST_F(LoadTest, EveryVariableIsRead) {
  // SSLMode, MaxIdleConns, MaxOpenConns, ConnMaxLifetime and Scopes are spelled like their struct
  // fields, the others in upper case. The spelling must match exactly.
  Set({{"SERVER_PORT", "8080"},
       {"SERVER_HOST", "127.0.0.1"},
       {"SERVER_HEADER_TIMEOUT", "2s"},
       {"SERVER_IO_TIMEOUT", "3s"},
       {"SERVER_IDLE_TIMEOUT", "4s"},
       {"SERVER_MAX_CONNECTIONS", "50"},
       {"SERVER_CPU_THREADS", "3"},
       {"SERVER_BLOCKING_THREADS", "5"},
       {"SERVER_OFFLOAD_QUEUE", "7"},
       {"SERVER_GOOGLE_THREADS", "2"},
       {"SERVER_GOOGLE_QUEUE", "9"},
       {"SERVER_TRANSLATE_THREADS", "4"},
       {"SERVER_TRANSLATE_QUEUE", "11"},
       {"DB_HOST", "db"},
       {"DB_PORT", "3307"},
       {"DB_USER", "u"},
       {"DB_PASSWORD", "p"},
       {"DB_NAME", "n"},
       {"SSLMode", "require"},
       {"MaxIdleConns", "1"},
       {"MaxOpenConns", "2"},
       {"ConnMaxLifetime", "1.5h"},
       {"AUTH_JWT_SECRET", "s"},
       {"AUTH_JWT_EXPIRATION", "900"},
       {"AUTH_REFRESH_EXPIRATION", "-1"},
       {"OAUTH_GOOGLE_CLIENT_ID", "ci"},
       {"OAUTH_GOOGLE_CLIENT_SECRET", "cs"},
       {"OAUTH_GOOGLE_REDIRECT_URL", "ru"},
       {"Scopes", "openid,email"},
       {"OAUTH_GOOGLE_AUTH_URL", "http://127.0.0.1:1/a"},
       {"OAUTH_GOOGLE_TOKEN_URL", "http://127.0.0.1:1/t"},
       {"OAUTH_GOOGLE_USERINFO_URL", "http://127.0.0.1:1/u"},
       {"APP_NAME", "an"},
       {"APP_VERSION", "av"},
       {"APP_ENVIRONMENT", "production"},
       {"APP_BASE_URL", "bu"},
       {"EMAIL_SMTP_HOST", "sh"},
       {"EMAIL_SMTP_PORT", "25"},
       {"EMAIL_SMTP_USER", "su"},
       {"EMAIL_SMTP_PASSWORD", "sp"},
       {"EMAIL_FROM", "fe"},
       {"EMAIL_FROM_NAME", "fn"},
       {"EMAIL_ADMIN", "ae"},
       {"EMAIL_ENABLED", "True"},
       {"EMAIL_SMTP_GREETING_TIMEOUT", "1s"},
       {"EMAIL_SMTP_COMMAND_TIMEOUT", "2s"},
       {"EMAIL_SMTP_DATA_TIMEOUT", "3s"},
       {"EMAIL_SMTP_BLOCK_TIMEOUT", "4s"},
       {"EMAIL_SMTP_FINAL_TIMEOUT", "5s"},
       {"I18N_LANGS", "de"},
       {"PDF_SERVER_URL", "pu"},
       {"GOOGLE_APPLICATION_CREDENTIALS", "/c.json"},
       {"GOOGLE_CLOUD_PROJECT_ID", "pid"},
       {"PRODUCT_TEXT_ALLOW_ACTIVE_CONTENT", "true"},
       {"PRODUCT_SHOP_NAMES", "1=Main, 2=Outlet"},
       {"HOUSEKEEPING_INTERVAL", "5s"},
       {"HOUSEKEEPING_BATCH", "10"}});
  Strings lines;
  const config::Config c = LoadCapturing(&lines);
  // A refused value would add a line of its own, so this also shows that the loader accepted every
  // value set above.
  EXPECT_EQ(lines, Strings{kNoDotenv});
  EXPECT_EQ(std::make_pair(c.Server.Port, c.Server.Host),
            std::make_pair(int64_t{8080}, std::string("127.0.0.1")));
  // 2s + 3s + 4s. A field left at its default breaks the sum: with the header timeout at 10s it
  // would be 17s.
  EXPECT_EQ(c.Server.HeaderTimeout + c.Server.IOTimeout + c.Server.IdleTimeout, 9s);
  EXPECT_EQ(c.Server.MaxConnections, 50);
  EXPECT_EQ(
      std::make_tuple(c.Server.CpuThreads, c.Server.BlockingThreads, c.Server.OffloadQueueLimit),
      std::make_tuple(int64_t{3}, int64_t{5}, int64_t{7}));
  EXPECT_EQ(std::make_tuple(c.Server.GoogleThreads, c.Server.GoogleQueueLimit,
                            c.Server.TranslateThreads, c.Server.TranslateQueueLimit),
            std::make_tuple(int64_t{2}, int64_t{9}, int64_t{4}, int64_t{11}));
  // SSLMode is set to require in this same run and leaves no trace in the string; the query part
  // is fixed text.
  EXPECT_EQ(c.Database.GetDSN(), "u:p@tcp(db:3307)/n?charset=utf8mb4&parseTime=True&loc=Local");
  EXPECT_EQ(c.Database.SSLMode, "require");
  EXPECT_EQ(c.Database.MaxIdleConns, 1);
  EXPECT_EQ(c.Database.MaxOpenConns, 2);
  // A fraction is accepted in a duration: 1.5h is 90 minutes.
  EXPECT_EQ(c.Database.ConnMaxLifetime, 90min);
  EXPECT_EQ(c.Auth.JWTSecret, "s");
  EXPECT_EQ(c.Auth.JWTExpiration, 900);
  // A negative number passes through as it is; the loader does not check its range.
  EXPECT_EQ(c.Auth.RefreshExpiration, -1);
  // Joining short, distinct values checks several fields at once: ci, cs and ru in this order. Two
  // swapped variables would change the text, for example to csciru.
  EXPECT_EQ(c.OAuth.Google.ClientID + c.OAuth.Google.ClientSecret + c.OAuth.Google.RedirectURL,
            "cicsru");
  EXPECT_EQ(c.OAuth.Google.Scopes, (Strings{"openid", "email"}));
  EXPECT_EQ(c.OAuth.Google.AuthURL + c.OAuth.Google.TokenURL + c.OAuth.Google.UserInfoURL,
            "http://127.0.0.1:1/ahttp://127.0.0.1:1/thttp://127.0.0.1:1/u");
  EXPECT_EQ(c.App.Name + c.App.Version + c.App.Environment + c.App.BaseURL, "anavproductionbu");
  EXPECT_EQ(c.Email.SMTPHost + c.Email.SMTPUser + c.Email.SMTPPassword + c.Email.FromEmail +
                c.Email.FromName + c.Email.AdminEmail,
            "shsuspfefnae");
  EXPECT_EQ(c.Email.SMTPPort, 25);
  // Set as True here and as true for the product text switch below: both spellings count.
  EXPECT_TRUE(c.Email.Enabled);
  // Five different values in field order, so a variable wired to the wrong timeout shows.
  EXPECT_EQ(
      std::make_tuple(c.Email.SMTPGreetingTimeout, c.Email.SMTPCommandTimeout,
                      c.Email.SMTPDataTimeout, c.Email.SMTPBlockTimeout, c.Email.SMTPFinalTimeout),
      std::make_tuple(1s, 2s, 3s, 4s, 5s));
  EXPECT_EQ(c.I18n.Langs, Strings{"de"});
  EXPECT_EQ(c.Pdf.ServerUrl, "pu");
  EXPECT_EQ(c.GoogleTranslate.CredentialsFile, "/c.json");
  EXPECT_EQ(c.GoogleTranslate.ProjectID, "pid");
  EXPECT_TRUE(c.ProductText.AllowActiveContent);
  // The list is split at the comma and the space before 2 is trimmed, but each number=name pair
  // stays one unparsed text.
  EXPECT_EQ(c.ProductText.ShopNames, (Strings{"1=Main", "2=Outlet"}));
  EXPECT_EQ(c.Housekeeping.Interval, 5s);
  EXPECT_EQ(c.Housekeeping.Batch, 10);
}

// The rule behind these cases: a section is read field by field and stops at its first bad value.
// Fields read before it keep their values, while the bad one and those after it stay zero or
// empty, without even their defaults. Other sections load as usual.
TEST_F(LoadTest, FailuresAndConversions) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    // Looks only at the fields its case is about; the log is compared for every case in the loop
    // below.
    std::function<void(const config::Config&)> check;
    Strings errors;  // after the missing-.env line
  };
  const Case cases[] = {
      {"bad server port stops the server walk; database unaffected",
       {{"SERVER_PORT", "abc"}, {"SERVER_HOST", "10.0.0.1"}},
       [](const config::Config& c) {
         // 0 and not the default 3000: a refused value does not fall back.
         EXPECT_EQ(c.Server.Port, 0);
         // SERVER_HOST is set, but it is read after the port, where the walk has already stopped.
         EXPECT_EQ(c.Server.Host, "");
         EXPECT_EQ(c.Database.Host, "localhost");
         EXPECT_EQ(c.Database.MaxOpenConns, 100);
       },
       {"ERROR not possible to load env variables for server : env SERVER_PORT: invalid "
        "integer \"abc\""}},
      {"bad database port keeps earlier fields, empties later ones",
       {{"DB_HOST", "db.local"}, {"DB_PORT", "abc"}, {"DB_USER", "u"}, {"DB_NAME", "n"}},
       [](const config::Config& c) {
         // Read before the port, so it survives the failure.
         EXPECT_EQ(c.Database.Host, "db.local");
         EXPECT_EQ(c.Database.Port, 0);
         // DB_USER and DB_NAME are set and still not taken. The fields below would have had
         // defaults, such as disable, 10, 100 and 1h, and do not get them either.
         EXPECT_EQ(c.Database.User, "");
         EXPECT_EQ(c.Database.Name, "");
         EXPECT_EQ(c.Database.SSLMode, "");
         EXPECT_EQ(c.Database.MaxIdleConns, 0);
         EXPECT_EQ(c.Database.MaxOpenConns, 0);
         EXPECT_EQ(c.Database.ConnMaxLifetime, 0ns);
         EXPECT_EQ(c.Server.Port, 3000);
       },
       {"ERROR not possible to load env variables for database : env DB_PORT: invalid "
        "integer \"abc\""}},
      {"lists are trimmed and empty items dropped",
       {{"I18N_LANGS", " de , ,fr,"}, {"Scopes", " openid ,,profile "}},
       [](const config::Config& c) {
         // The text splits into " de ", " ", "fr" and an empty tail; trimming leaves two empty
         // items, which are dropped.
         EXPECT_EQ(c.I18n.Langs, (Strings{"de", "fr"}));
         EXPECT_EQ(c.OAuth.Google.Scopes, (Strings{"openid", "profile"}));
       },
       {}},
      {"Scopes is spelled like the field; empty gives an empty list",
       {{"SCOPES", "x"}, {"Scopes", ""}, {"I18N_LANGS", ""}},
       [](const config::Config& c) {
         // SCOPES in capitals is a different variable and its x is ignored.
         EXPECT_EQ(c.OAuth.Google.Scopes, Strings{});
         // Set but empty counts as set, so the default en, pl does not come back.
         EXPECT_EQ(c.I18n.Langs, Strings{});
       },
       {}},
      {"duration with unit and a signed integer",
       {{"ConnMaxLifetime", "30m"}, {"MaxIdleConns", "+5"}},
       [](const config::Config& c) {
         EXPECT_EQ(c.Database.ConnMaxLifetime, 30min);
         EXPECT_EQ(c.Database.MaxIdleConns, 5);
       },
       {}},
      {"duration without unit fails at the last database field",
       {{"ConnMaxLifetime", "60"}},
       [](const config::Config& c) {
         // Without a unit 60 is refused, and the field holds 0 instead of its default of one hour.
         EXPECT_EQ(c.Database.ConnMaxLifetime, 0ns);
         // The lifetime is the last field of its section, so the others already have their values.
         EXPECT_EQ(c.Database.MaxOpenConns, 100);
       },
       {"ERROR not possible to load env variables for database : env ConnMaxLifetime: missing "
        "unit in duration \"60\""}},
      {"boolean outside the accepted texts",
       {{"EMAIL_ENABLED", "yes"}},
       [](const config::Config& c) {
         // False is also the default, so only the logged line shows that yes was refused.
         EXPECT_FALSE(c.Email.Enabled);
         EXPECT_EQ(c.Email.AdminEmail, "admin@example.com");
       },
       {"ERROR not possible to load env variables for email : env EMAIL_ENABLED: invalid "
        "boolean \"yes\""}},
      {"empty integer is an error and later fields get no default",
       {{"EMAIL_SMTP_PORT", ""}},
       [](const config::Config& c) {
         // The host comes before the port and keeps its default; the sender fields come after it
         // and stay empty.
         EXPECT_EQ(c.Email.SMTPHost, "localhost");
         // An empty integer is not treated as unset, which would have given 587.
         EXPECT_EQ(c.Email.SMTPPort, 0);
         EXPECT_EQ(c.Email.FromEmail, "");
         EXPECT_EQ(c.Email.FromName, "");
       },
       {"ERROR not possible to load env variables for email : env EMAIL_SMTP_PORT: invalid "
        "integer \"\""}},
      {"empty text overrides its default",
       {{"SERVER_HOST", ""}, {"APP_NAME", ""}},
       [](const config::Config& c) {
         // For a text, empty is a valid value, so reading goes on and later fields still get their
         // defaults, as the version shows.
         EXPECT_EQ(c.Server.Host, "");
         EXPECT_EQ(c.Server.Port, 3000);
         EXPECT_EQ(c.App.Name, "");
         EXPECT_EQ(c.App.Version, "1.0.0");
       },
       {}},
      {"texts are taken unchanged",
       {{"DB_PASSWORD", "  p,a#ss  "}},
       [](const config::Config& c) { EXPECT_EQ(c.Database.Password, "  p,a#ss  "); },
       {}},
      {"variable names are case-sensitive",
       {{"server_port", "1"}, {"maxidleconns", "1"}},
       [](const config::Config& c) {
         EXPECT_EQ(c.Server.Port, 3000);
         EXPECT_EQ(c.Database.MaxIdleConns, 10);
       },
       {}},
      {"each failing section is logged, in loading order",
       {{"EMAIL_SMTP_PORT", "x"},
        {"AUTH_JWT_EXPIRATION", "60"},
        {"AUTH_REFRESH_EXPIRATION", "soon"},
        {"SERVER_PORT", "99999999999999999999"},
        {"MaxOpenConns", "0x10"}},
       [](const config::Config& c) {
         // The expiration is read before the refresh expiration that fails, so it is kept. The
         // variables are listed in another order than the log, which follows the sections:
         // database, server, auth, email.
         EXPECT_EQ(c.Auth.JWTExpiration, 60);
         EXPECT_EQ(c.Auth.RefreshExpiration, 0);
       },
       {"ERROR not possible to load env variables for database : env MaxOpenConns: invalid "
        "integer \"0x10\"",
        "ERROR not possible to load env variables for server : env SERVER_PORT: integer out of "
        "range \"99999999999999999999\"",
        "ERROR not possible to load env variables for auth : env AUTH_REFRESH_EXPIRATION: "
        "invalid integer \"soon\"",
        "ERROR not possible to load env variables for email : env EMAIL_SMTP_PORT: invalid "
        "integer \"x\""}},
  };
  for (const Case& c : cases) {
    // Failures from every case point at the same lines below; the trace tells which case it was.
    SCOPED_TRACE(c.what);
    // GoogleTest runs these hooks once per test, not per case. Running them by hand gives each
    // case a fresh environment; otherwise a bad SERVER_PORT from the first case would reach the
    // next ones. Its own SetUp before and TearDown after keep the calls paired.
    TearDown();
    SetUp();
    Set(c.env);
    Strings lines;
    const config::Config cfg = LoadCapturing(&lines);
    Strings want{kNoDotenv};
    // The lines of a case follow the one about the absent file, since .env is tried before any
    // section is read.
    want.insert(want.end(), c.errors.begin(), c.errors.end());
    EXPECT_EQ(lines, want);
    c.check(cfg);
  }
}

TEST_F(LoadTest, EnvironmentWinsOverDotenv) {
  // Covers a comment, a plain assignment, an export prefix and a quoted value with a space.
  WriteDotenv(
      "# local settings\n"
      "SERVER_PORT=4000\n"
      "export DB_NAME=shop\n"
      "APP_NAME=\"From File\"\n"
      "SERVER_HOST=file-host\n");
  // SERVER_HOST is set to empty on purpose: even an empty variable hides the value in the file.
  Set({{"SERVER_PORT", "5000"}, {"SERVER_HOST", ""}});
  Strings lines;
  const config::Config cfg = LoadCapturing(&lines);
  // With a readable .env nothing is logged at all.
  EXPECT_EQ(lines, Strings{});
  EXPECT_EQ(cfg.Server.Port, 5000);
  EXPECT_EQ(cfg.Server.Host, "");
  // Set only in the file, so the file's value is used, without the export word.
  EXPECT_EQ(cfg.Database.Name, "shop");
  EXPECT_EQ(cfg.App.Name, "From File");
}

TEST_F(LoadTest, MalformedDotenvIsLoggedAndIgnored) {
  // The first line is valid and the second is not, which shows whether the file is applied in
  // part.
  WriteDotenv("DB_NAME=shop\nnot a line\n");
  Set({{"DB_USER", "env-user"}});
  Strings lines;
  const config::Config cfg = LoadCapturing(&lines);
  EXPECT_EQ(lines, Strings{"ERROR not possible to load env: .env: line 2: invalid variable name"});
  // One bad line discards the whole file, including the valid DB_NAME before it.
  EXPECT_EQ(cfg.Database.Name, "");
  EXPECT_EQ(cfg.Database.User, "env-user");
}

// What the first Init loads stays for the rest of the process, so it must not have run before this
// test sets APP_NAME; the other tests here use load, which returns its own value.
TEST_F(LoadTest, InitLoadsOnce) {
  Set({{"APP_NAME", "first"}});
  ::testing::internal::CaptureStderr();
  config::Init();
  ::setenv("APP_NAME", "second", 1);
  // APP_NAME has changed since the first call, so a second load would show up as the name second.
  config::Init();
  const std::string captured = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(config::cfg().App.Name, "first");
  // Both calls give the same object, not copies.
  EXPECT_EQ(&config::cfg(), &config::cfg());
  // A single line for two calls: the second Init did not even look for the file.
  EXPECT_EQ(StripTimestamps(captured), Strings{kNoDotenv});
}

TEST(GetDSN, PlacesValuesUnchanged) {
  config::DatabaseConfig db;
  db.User = "shop";
  // Holds the separators of the string itself (colon, at sign, slash), which must come out without
  // any escaping.
  db.Password = "p:a@s/s";
  db.Host = "127.0.0.1";
  db.Port = 3306;
  db.Name = "norvo";
  const std::string want =
      "shop:p:a@s/s@tcp(127.0.0.1:3306)/norvo?charset=utf8mb4&parseTime=True&loc=Local";
  EXPECT_EQ(config::GetDSN(db), want);
  // The member and the free function have to give the same string.
  EXPECT_EQ(db.GetDSN(), want);
}

}  // namespace
