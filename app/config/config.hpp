#pragma once
// The service's configuration: nine sections filled from environment variables (optionally
// supplied by ./.env), loaded once at start-up and only read afterwards.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace config {

struct DatabaseConfig {
  std::string Host;
  int64_t Port = 0;
  std::string User;
  std::string Password;
  std::string Name;
  std::string SSLMode;
  int64_t MaxIdleConns = 0;
  int64_t MaxOpenConns = 0;
  std::chrono::nanoseconds ConnMaxLifetime{0};
  // How many times a statement or transaction the database refused as a conflict runs again.
  int64_t ConflictRetries = 0;
  // On a Galera node, the reads that decide access wait for the cluster's earlier commits.
  bool SyncWait = false;

  // The MySQL client's connection text; see config::GetDSN.
  std::string GetDSN() const;
};

struct ServerConfig {
  int64_t Port = 0;
  std::string Host;
  // Limits against clients that hold connections: see http::Config.
  std::chrono::nanoseconds HeaderTimeout{0};
  std::chrono::nanoseconds IOTimeout{0};
  std::chrono::nanoseconds IdleTimeout{0};
  int64_t MaxConnections = 0;  // 0: from the descriptor limit
  // Offload pools for work that would otherwise hold an event loop: see lib/async.
  int64_t CpuThreads = 0;         // 0: cores - 1, at least one
  int64_t BlockingThreads = 0;    // 0: the pool's default
  int64_t OffloadQueueLimit = 0;  // jobs waiting per pool; 0: the pool's default
  // Log lines: "text" (the default) or "json".
  std::string LogFormat;
  // Each kind of outgoing call's own pool: see app/utils/offload. 0: the share's default.
  int64_t GoogleThreads = 0;
  int64_t GoogleQueueLimit = 0;
  int64_t TranslateThreads = 0;
  int64_t TranslateQueueLimit = 0;
  // Proxies (addresses or CIDR ranges) whose X-Forwarded-For names the client; none by default.
  std::vector<std::string> TrustedProxies;
  // The metrics listener (app/ops), off while the port is 0.
  std::string MetricsHost;
  int64_t MetricsPort = 0;
};

// Limits on guessing at the account endpoints. A limit of 0 turns its counter off (the zero
// value of the section: a service built in code without these settings is not throttled).
struct ThrottleConfig {
  // Failed sign-ins per (submitted address, client address).
  int64_t PairLimit = 0;
  std::chrono::nanoseconds PairWindow{0};
  std::chrono::nanoseconds PairBlock{0};
  // Failed sign-ins per submitted address from every client address.
  int64_t AddressLimit = 0;
  std::chrono::nanoseconds AddressWindow{0};
  std::chrono::nanoseconds AddressBlock{0};
  // Per client address: failures of sign-in, password reset and registration completion;
  // requests of registration and reset e-mails.
  int64_t ClientFailureLimit = 0;
  int64_t ClientRequestLimit = 0;
  // Failed refreshes per client address, counted apart so that they never block a sign-in.
  int64_t RefreshFailureLimit = 0;
  // Google sign-in callbacks per client address (each costs calls to Google).
  int64_t GoogleCallbackLimit = 0;
  std::chrono::nanoseconds ClientWindow{0};
  std::chrono::nanoseconds ClientBlock{0};
  // How long a refusal waits before it is answered.
  std::chrono::nanoseconds RefusalDelay{0};
};

struct AuthConfig {
  std::string JWTSecret;
  int64_t JWTExpiration = 0;      // seconds
  int64_t RefreshExpiration = 0;  // seconds
  ThrottleConfig Throttle;
  // New accounts wait for an administrator's approval before the restricted routes answer them.
  bool RequireApproval = false;
  // A refresh token shown again within this time of its exchange is a concurrent renewal that
  // lost; later, a stolen token, and its session ends.
  std::chrono::nanoseconds ReuseGrace{0};
  // How long ended and expired sessions stay in the table (to look into a token shown again)
  // before the housekeeping deletes them.
  std::chrono::nanoseconds SessionRetention{0};
  // At most one new verification e-mail per account within this time (0: no spacing).
  std::chrono::nanoseconds VerificationResendSpacing{0};
};

struct GoogleOAuthConfig {
  std::string ClientID;
  std::string ClientSecret;
  std::string RedirectURL;
  std::vector<std::string> Scopes;
  // Google's endpoints; settings so that tests can point the service at a stand-in.
  std::string AuthURL;
  std::string TokenURL;
  std::string UserInfoURL;
};

struct OAuthConfig {
  GoogleOAuthConfig Google;
};

struct AppConfig {
  std::string Name;
  std::string Version;
  std::string Environment;
  std::string BaseURL;
  // Where the front-end build, the favicon and the documentation viewer's files are read from
  // (assets/public, app/api/swagger/assets below it); empty: the working directory.
  std::string DataDir;
};

struct EmailConfig {
  std::string SMTPHost;
  int64_t SMTPPort = 0;
  std::string SMTPUser;
  std::string SMTPPassword;
  std::string FromEmail;
  std::string FromName;
  std::string AdminEmail;
  // Language code of the administrator's notification; empty: the language with id 2.
  std::string AdminLang = {};
  bool Enabled = false;
  // How long the SMTP client waits for each step (RFC 5321's waits by default); zero or less
  // keeps the default.
  std::chrono::nanoseconds SMTPGreetingTimeout{0};
  std::chrono::nanoseconds SMTPCommandTimeout{0};  // MAIL, RCPT and the other commands
  std::chrono::nanoseconds SMTPDataTimeout{0};     // the reply to DATA
  std::chrono::nanoseconds SMTPBlockTimeout{0};    // each block of the message written
  std::chrono::nanoseconds SMTPFinalTimeout{0};    // the reply to the final dot
  // The durable queue shared by the instances on the database (norvo_email_queue).
  bool QueueEnabled = true;
  std::string QueueKey = {};  // 64 hexadecimal characters: the AES-256-GCM key of stored bodies
  int64_t QueueLimit = 10000;
  int64_t QueueAttempts = 5;
  int64_t QueueRetrySeconds = 5;  // the first back-off, doubled after each failure
  int64_t QueueRetryMaxSeconds = 3600;  // the longest back-off
  int64_t QueueLeaseSeconds = 30;       // a claim's lease, renewed while the message is sent
  std::chrono::nanoseconds QueueRetention{0};  // finished rows are deleted this long after
};

struct I18n {
  std::vector<std::string> Langs;
};

struct PdfPrinter {
  std::string ServerUrl;
};

struct GoogleTranslateConfig {
  std::string CredentialsFile;
  std::string ProjectID;
  std::string APIBaseURL;  // Cloud Translation's address; a local stand-in in tests
  bool StandIn = false;    // APIBaseURL is a local stand-in (scripts/run): the page says so
};

// The calls to Cloud Translation: requests in flight in this process, the characters per minute
// and per day that every instance on the database shares, and those per hour of one account's
// single translations (0: no limit).
struct TranslationLimitsConfig {
  int64_t MaxInFlight = 0;
  int64_t CharsPerMinute = 0;
  int64_t DailyCharCap = 0;
  int64_t AccountCharsPerHour = 0;
};

// Product texts: whether a save may hold active content (scripts, event attributes, addresses of
// other schemes), and the display names of the shops as "id=name" items.
struct ProductTextConfig {
  bool AllowActiveContent = false;
  std::vector<std::string> ShopNames;
};

// Translation jobs: items translated at once per instance, a claim's lease, attempts per item
// with their first and longest back-off, a call's time limit, how often idle workers look for
// work, and after how long a paused job tries again.
struct TranslationJobsConfig {
  int64_t InFlight = 0;
  std::chrono::nanoseconds Lease{0};
  int64_t Attempts = 0;
  std::chrono::nanoseconds RetryDelay{0};
  std::chrono::nanoseconds RetryMax{0};
  std::chrono::nanoseconds CallTimeout{0};
  std::chrono::nanoseconds Poll{0};
  std::chrono::nanoseconds PauseRecheck{0};
};

// The background sweeps of rows no longer needed (app/housekeeping).
struct HousekeepingConfig {
  std::chrono::nanoseconds Interval{0};  // between runs
  int64_t Batch = 0;                     // rows per sweep and run, at most
};

struct Config {
  ServerConfig Server;
  DatabaseConfig Database;
  AuthConfig Auth;
  OAuthConfig OAuth;
  AppConfig App;
  EmailConfig Email;
  config::I18n I18n;
  PdfPrinter Pdf;
  GoogleTranslateConfig GoogleTranslate;
  ProductTextConfig ProductText;
  TranslationLimitsConfig TranslationLimits;
  TranslationJobsConfig TranslationJobs;
  HousekeepingConfig Housekeeping;
};

// "user:password@tcp(host:port)/name?charset=utf8mb4&parseTime=True&loc=Local", values inserted
// unchanged.
std::string GetDSN(const DatabaseConfig& db);

// Reads ./.env into the environment (without overriding what is set) and fills every section.
// Never fails: problems are logged at error level and leave the section concerned partly empty.
Config load();

// Loads the process-wide configuration once; later calls do nothing. Main thread, at start-up.
void Init();

// The process-wide configuration; loads it first (through Init) when nothing has yet.
const Config& cfg();

}  // namespace config
