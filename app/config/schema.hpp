/*
 * Ties each member of the configuration sections to an environment variable and a default text, in
 * constexpr tables. config::load calls loadEnv on a section, loadStruct walks that section's
 * kFields in table order, and each row's loader looks up its variable and stores the converted
 * text. Rows whose member is itself a section, such as Throttle, lead on to that section's own
 * table. A default is plain text converted by the same setValue as an environment value, so one
 * that does not convert compiles and fails only at load time, when the variable is unset.
 */
#pragma once
// The variables behind every Config field, in field order: "NAME" or "NAME,default"; an empty
// name reads the variable spelled like the field.

#include <array>

#include "app/config/config.hpp"
#include "app/config/env.hpp"

namespace config {

// Each number here has a default, so a 0 that hands the choice to the code is reached in two ways:
// the table says so, as for MaxConnections and CpuThreads, or the operator sets it. For example,
// leaving SERVER_BLOCKING_THREADS unset gives 16 threads, while setting it to 0 gives the pool's
// own default.
template <>
struct Schema<ServerConfig> {
  // The array deduces its element type and length from the rows. A new row therefore needs no
  // count, but all rows must name members of this one struct, since a member of another would give
  // a different Field type and not compile. Row order matters on failure: a SERVER_PORT that does
  // not convert ends the walk at once, leaving even Host empty and MetricsPort 0, which keeps the
  // metrics listener off.
  static constexpr std::array kFields{
      field<&ServerConfig::Port>("Port", "SERVER_PORT,3000"),
      field<&ServerConfig::Host>("Host", "SERVER_HOST,0.0.0.0"),
      field<&ServerConfig::HeaderTimeout>("HeaderTimeout", "SERVER_HEADER_TIMEOUT,10s"),
      field<&ServerConfig::IOTimeout>("IOTimeout", "SERVER_IO_TIMEOUT,30s"),
      field<&ServerConfig::IdleTimeout>("IdleTimeout", "SERVER_IDLE_TIMEOUT,60s"),
      field<&ServerConfig::MaxConnections>("MaxConnections", "SERVER_MAX_CONNECTIONS,0"),
      field<&ServerConfig::CpuThreads>("CpuThreads", "SERVER_CPU_THREADS,0"),
      field<&ServerConfig::BlockingThreads>("BlockingThreads", "SERVER_BLOCKING_THREADS,16"),
      field<&ServerConfig::OffloadQueueLimit>("OffloadQueueLimit", "SERVER_OFFLOAD_QUEUE,1024"),
      field<&ServerConfig::LogFormat>("LogFormat", "LOG_FORMAT,text"),
      field<&ServerConfig::GoogleThreads>("GoogleThreads", "SERVER_GOOGLE_THREADS,8"),
      field<&ServerConfig::GoogleQueueLimit>("GoogleQueueLimit", "SERVER_GOOGLE_QUEUE,256"),
      field<&ServerConfig::TranslateThreads>("TranslateThreads", "SERVER_TRANSLATE_THREADS,8"),
      field<&ServerConfig::TranslateQueueLimit>("TranslateQueueLimit",
                                                "SERVER_TRANSLATE_QUEUE,256"),
      field<&ServerConfig::TrustedProxies>("TrustedProxies", "SERVER_TRUSTED_PROXIES"),
      field<&ServerConfig::MetricsHost>("MetricsHost", "METRICS_HOST,127.0.0.1"),
      field<&ServerConfig::MetricsPort>("MetricsPort", "METRICS_PORT,0"),
  };
};

// Port, User, Password and Name have no default. When their variables are unset the rows succeed
// without storing anything, so a missing DB_PORT stays 0 and is not reported by the load.
template <>
struct Schema<DatabaseConfig> {
  // A declaration that starts with a comma has an empty variable name, so the row's first argument
  // becomes the name: ",10" on MaxIdleConns reads a variable called MaxIdleConns and falls back to
  // 10. Renaming that first argument would rename the variable. For rows with a name of their own,
  // such as DB_HOST, it does not choose the variable.
  static constexpr std::array kFields{
      field<&DatabaseConfig::Host>("Host", "DB_HOST,localhost"),
      field<&DatabaseConfig::Port>("Port", "DB_PORT"),
      field<&DatabaseConfig::User>("User", "DB_USER"),
      field<&DatabaseConfig::Password>("Password", "DB_PASSWORD"),
      field<&DatabaseConfig::Name>("Name", "DB_NAME"),
      field<&DatabaseConfig::SSLMode>("SSLMode", ",disable"),
      field<&DatabaseConfig::MaxIdleConns>("MaxIdleConns", ",10"),
      field<&DatabaseConfig::MaxOpenConns>("MaxOpenConns", ",100"),
      field<&DatabaseConfig::ConnMaxLifetime>("ConnMaxLifetime", ",1h"),
      field<&DatabaseConfig::ConflictRetries>("ConflictRetries", "DB_CONFLICT_RETRIES,5"),
      field<&DatabaseConfig::SyncWait>("SyncWait", "DB_SYNC_WAIT,true"),
  };
};

// Must stay above Schema<AuthConfig>: the Throttle row there instantiates a loader that uses this
// table, and an explicit specialisation has to be declared before its first such use.
template <>
struct Schema<ThrottleConfig> {
  // Each limit comes before the window and block that go with it. If AUTH_THROTTLE_PAIR_WINDOW
  // does not convert, PairLimit already holds its value, but AddressLimit and the limits after it
  // stay 0, which means their counters are off.
  static constexpr std::array kFields{
      field<&ThrottleConfig::PairLimit>("PairLimit", "AUTH_THROTTLE_PAIR_LIMIT,5"),
      field<&ThrottleConfig::PairWindow>("PairWindow", "AUTH_THROTTLE_PAIR_WINDOW,15m"),
      field<&ThrottleConfig::PairBlock>("PairBlock", "AUTH_THROTTLE_PAIR_BLOCK,15m"),
      field<&ThrottleConfig::AddressLimit>("AddressLimit", "AUTH_THROTTLE_ADDRESS_LIMIT,50"),
      field<&ThrottleConfig::AddressWindow>("AddressWindow", "AUTH_THROTTLE_ADDRESS_WINDOW,1h"),
      field<&ThrottleConfig::AddressBlock>("AddressBlock", "AUTH_THROTTLE_ADDRESS_BLOCK,1h"),
      field<&ThrottleConfig::ClientFailureLimit>("ClientFailureLimit",
                                                 "AUTH_THROTTLE_CLIENT_FAILURES,50"),
      field<&ThrottleConfig::ClientRequestLimit>("ClientRequestLimit",
                                                 "AUTH_THROTTLE_CLIENT_REQUESTS,20"),
      field<&ThrottleConfig::RefreshFailureLimit>("RefreshFailureLimit",
                                                  "AUTH_THROTTLE_REFRESH_FAILURES,50"),
      field<&ThrottleConfig::GoogleCallbackLimit>("GoogleCallbackLimit",
                                                  "AUTH_THROTTLE_GOOGLE_CALLBACKS,30"),
      field<&ThrottleConfig::ClientWindow>("ClientWindow", "AUTH_THROTTLE_CLIENT_WINDOW,15m"),
      field<&ThrottleConfig::ClientBlock>("ClientBlock", "AUTH_THROTTLE_CLIENT_BLOCK,15m"),
      field<&ThrottleConfig::RefusalDelay>("RefusalDelay", "AUTH_THROTTLE_DELAY,1s"),
  };
};

// The secret and the two lifetimes have no default, so unset variables leave an empty text and 0
// seconds without an error from the load.
template <>
struct Schema<AuthConfig> {
  // The Throttle row needs no declaration because its member is a record: loadField walks
  // Schema<ThrottleConfig> instead of reading a variable. A failure in there is returned through
  // this row and ends this walk too, so RequireApproval would stay false and ReuseGrace 0. The
  // 720h of SessionRetention is 30 days.
  static constexpr std::array kFields{
      field<&AuthConfig::JWTSecret>("JWTSecret", "AUTH_JWT_SECRET"),
      field<&AuthConfig::JWTExpiration>("JWTExpiration", "AUTH_JWT_EXPIRATION"),
      field<&AuthConfig::RefreshExpiration>("RefreshExpiration", "AUTH_REFRESH_EXPIRATION"),
      field<&AuthConfig::Throttle>("Throttle"),
      field<&AuthConfig::RequireApproval>("RequireApproval", "AUTH_REQUIRE_APPROVAL,false"),
      field<&AuthConfig::ReuseGrace>("ReuseGrace", "AUTH_REFRESH_REUSE_GRACE,10s"),
      field<&AuthConfig::SessionRetention>("SessionRetention", "AUTH_SESSION_RETENTION,720h"),
      field<&AuthConfig::VerificationResendSpacing>("VerificationResendSpacing",
                                                    "AUTH_VERIFICATION_RESEND_SPACING,1m"),
  };
};

// config::load passes cfg.OAuth.Google to the loader directly, so this table is walked as a
// section of its own, with its own log message.
template <>
struct Schema<GoogleOAuthConfig> {
  // Scopes has neither a declaration nor a default, so it reads a variable spelled exactly Scopes
  // and stays an empty list when that is unset.
  static constexpr std::array kFields{
      field<&GoogleOAuthConfig::ClientID>("ClientID", "OAUTH_GOOGLE_CLIENT_ID"),
      field<&GoogleOAuthConfig::ClientSecret>("ClientSecret", "OAUTH_GOOGLE_CLIENT_SECRET"),
      field<&GoogleOAuthConfig::RedirectURL>("RedirectURL", "OAUTH_GOOGLE_REDIRECT_URL"),
      field<&GoogleOAuthConfig::Scopes>("Scopes"),
      field<&GoogleOAuthConfig::AuthURL>(
          "AuthURL", "OAUTH_GOOGLE_AUTH_URL,https://accounts.google.com/o/oauth2/auth"),
      field<&GoogleOAuthConfig::TokenURL>(
          "TokenURL", "OAUTH_GOOGLE_TOKEN_URL,https://oauth2.googleapis.com/token"),
      field<&GoogleOAuthConfig::UserInfoURL>(
          "UserInfoURL", "OAUTH_GOOGLE_USERINFO_URL,https://www.googleapis.com/oauth2/v2/userinfo"),
  };
};

// Holds a single sub-section row, so loading a whole OAuthConfig walks the Google table above,
// which therefore has to be specialised first.
template <>
struct Schema<OAuthConfig> {
  static constexpr std::array kFields{
      field<&OAuthConfig::Google>("Google"),
  };
};

// All members are texts. An unset APP_DATA_DIR leaves DataDir empty, which stands for the working
// directory.
template <>
struct Schema<AppConfig> {
  static constexpr std::array kFields{
      field<&AppConfig::Name>("Name", "APP_NAME,Tovira Manager"),
      field<&AppConfig::Version>("Version", "APP_VERSION,1.0.0"),
      field<&AppConfig::Environment>("Environment", "APP_ENVIRONMENT,development"),
      field<&AppConfig::BaseURL>("BaseURL", "APP_BASE_URL,http://localhost:5173"),
      field<&AppConfig::DataDir>("DataDir", "APP_DATA_DIR"),
  };
};

// The queue defaults also stand as member initialisers in EmailConfig, which apply to a record
// built in code or when the walk stops early; change both together. If EMAIL_SMTP_PORT does not
// convert, for instance, QueueEnabled remains true from its initialiser, while QueueKey is empty
// and QueueRetention zero.
template <>
struct Schema<EmailConfig> {
  // With the defaults the back-off doubles from 5 seconds, so the four waits between five attempts
  // are 5, 10, 20 and 40 seconds. The cap of 3600 would first apply to the eleventh wait, which
  // would otherwise be 5120 seconds. The 168h of QueueRetention is seven days.
  static constexpr std::array kFields{
      field<&EmailConfig::SMTPHost>("SMTPHost", "EMAIL_SMTP_HOST,localhost"),
      field<&EmailConfig::SMTPPort>("SMTPPort", "EMAIL_SMTP_PORT,587"),
      field<&EmailConfig::SMTPUser>("SMTPUser", "EMAIL_SMTP_USER"),
      field<&EmailConfig::SMTPPassword>("SMTPPassword", "EMAIL_SMTP_PASSWORD"),
      field<&EmailConfig::FromEmail>("FromEmail", "EMAIL_FROM,noreply@example.com"),
      field<&EmailConfig::FromName>("FromName", "EMAIL_FROM_NAME,Tovira Manager"),
      field<&EmailConfig::AdminEmail>("AdminEmail", "EMAIL_ADMIN,admin@example.com"),
      field<&EmailConfig::AdminLang>("AdminLang", "EMAIL_ADMIN_LANG"),
      field<&EmailConfig::Enabled>("Enabled", "EMAIL_ENABLED,false"),
      field<&EmailConfig::SMTPGreetingTimeout>("SMTPGreetingTimeout",
                                               "EMAIL_SMTP_GREETING_TIMEOUT,5m"),
      field<&EmailConfig::SMTPCommandTimeout>("SMTPCommandTimeout",
                                              "EMAIL_SMTP_COMMAND_TIMEOUT,5m"),
      field<&EmailConfig::SMTPDataTimeout>("SMTPDataTimeout", "EMAIL_SMTP_DATA_TIMEOUT,2m"),
      field<&EmailConfig::SMTPBlockTimeout>("SMTPBlockTimeout", "EMAIL_SMTP_BLOCK_TIMEOUT,3m"),
      field<&EmailConfig::SMTPFinalTimeout>("SMTPFinalTimeout", "EMAIL_SMTP_FINAL_TIMEOUT,10m"),
      field<&EmailConfig::QueueEnabled>("QueueEnabled", "EMAIL_QUEUE_ENABLED,true"),
      field<&EmailConfig::QueueKey>("QueueKey", "EMAIL_QUEUE_KEY"),
      field<&EmailConfig::QueueLimit>("QueueLimit", "EMAIL_QUEUE_LIMIT,10000"),
      field<&EmailConfig::QueueAttempts>("QueueAttempts", "EMAIL_QUEUE_ATTEMPTS,5"),
      field<&EmailConfig::QueueRetrySeconds>("QueueRetrySeconds", "EMAIL_QUEUE_RETRY_SECONDS,5"),
      field<&EmailConfig::QueueRetryMaxSeconds>("QueueRetryMaxSeconds",
                                                "EMAIL_QUEUE_RETRY_MAX_SECONDS,3600"),
      field<&EmailConfig::QueueLeaseSeconds>("QueueLeaseSeconds", "EMAIL_QUEUE_LEASE_SECONDS,30"),
      field<&EmailConfig::QueueRetention>("QueueRetention", "EMAIL_QUEUE_RETENTION,168h"),
  };
};

template <>
struct Schema<I18n> {
  // Only the first comma separates name from default, so the default here is the whole text
  // "en,pl", not "en".
  static constexpr std::array kFields{
      field<&I18n::Langs>("Langs", "I18N_LANGS,en,pl"),
  };
};

template <>
struct Schema<PdfPrinter> {
  static constexpr std::array kFields{
      field<&PdfPrinter::ServerUrl>("ServerUrl", "PDF_SERVER_URL,http://localhost:8000"),
  };
};

template <>
struct Schema<GoogleTranslateConfig> {
  static constexpr std::array kFields{
      field<&GoogleTranslateConfig::CredentialsFile>("CredentialsFile",
                                                     "GOOGLE_APPLICATION_CREDENTIALS"),
      field<&GoogleTranslateConfig::ProjectID>("ProjectID", "GOOGLE_CLOUD_PROJECT_ID"),
      field<&GoogleTranslateConfig::APIBaseURL>(
          "APIBaseURL", "GOOGLE_TRANSLATE_BASE_URL,https://translation.googleapis.com"),
      field<&GoogleTranslateConfig::StandIn>("StandIn", "GOOGLE_TRANSLATE_STAND_IN,false"),
  };
};

// An unset PRODUCT_SHOP_NAMES leaves the list of names empty, and active content is off unless the
// variable turns it on.
template <>
struct Schema<ProductTextConfig> {
  static constexpr std::array kFields{
      field<&ProductTextConfig::AllowActiveContent>("AllowActiveContent",
                                                    "PRODUCT_TEXT_ALLOW_ACTIVE_CONTENT,false"),
      field<&ProductTextConfig::ShopNames>("ShopNames", "PRODUCT_SHOP_NAMES"),
  };
};

// A 0 means no limit, so by default there is no daily cap. The same holds for limits the walk
// never reaches: if TRANSLATE_MAX_IN_FLIGHT does not convert, all four stay 0.
template <>
struct Schema<TranslationLimitsConfig> {
  static constexpr std::array kFields{
      field<&TranslationLimitsConfig::MaxInFlight>("MaxInFlight", "TRANSLATE_MAX_IN_FLIGHT,8"),
      field<&TranslationLimitsConfig::CharsPerMinute>("CharsPerMinute",
                                                      "TRANSLATE_CHARS_PER_MINUTE,6000000"),
      field<&TranslationLimitsConfig::DailyCharCap>("DailyCharCap", "TRANSLATE_DAILY_CHAR_CAP,0"),
      field<&TranslationLimitsConfig::AccountCharsPerHour>(
          "AccountCharsPerHour", "TRANSLATE_ACCOUNT_CHARS_PER_HOUR,200000"),
  };
};

// The default lease of 90s is longer than the call limit of 60s, so one call can run to its limit
// before the claim on its item lapses. Keep that relation when changing either value.
template <>
struct Schema<TranslationJobsConfig> {
  static constexpr std::array kFields{
      field<&TranslationJobsConfig::InFlight>("InFlight", "TRANSLATION_JOBS_IN_FLIGHT,4"),
      field<&TranslationJobsConfig::Lease>("Lease", "TRANSLATION_JOBS_LEASE,90s"),
      field<&TranslationJobsConfig::Attempts>("Attempts", "TRANSLATION_JOBS_ATTEMPTS,5"),
      field<&TranslationJobsConfig::RetryDelay>("RetryDelay", "TRANSLATION_JOBS_RETRY_DELAY,2s"),
      field<&TranslationJobsConfig::RetryMax>("RetryMax", "TRANSLATION_JOBS_RETRY_MAX,1m"),
      field<&TranslationJobsConfig::CallTimeout>("CallTimeout",
                                                 "TRANSLATION_JOBS_CALL_TIMEOUT,60s"),
      field<&TranslationJobsConfig::Poll>("Poll", "TRANSLATION_JOBS_POLL,1s"),
      field<&TranslationJobsConfig::PauseRecheck>("PauseRecheck",
                                                  "TRANSLATION_JOBS_PAUSE_RECHECK,1m"),
  };
};

// Together the defaults bound the clean-up rate: at most 1000 rows per sweep in each run, with a
// minute between runs, is about 60,000 rows an hour for one sweep.
template <>
struct Schema<HousekeepingConfig> {
  static constexpr std::array kFields{
      field<&HousekeepingConfig::Interval>("Interval", "HOUSEKEEPING_INTERVAL,1m"),
      field<&HousekeepingConfig::Batch>("Batch", "HOUSEKEEPING_BATCH,1000"),
  };
};

}  // namespace config
