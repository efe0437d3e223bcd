#include "app/delivery/web/build.hpp"

#include <atomic>
#include <chrono>

#include "app/catalogue/sync.hpp"
#include "app/delivery/middleware/admin.hpp"
#include "app/delivery/middleware/auth.hpp"
#include "app/delivery/middleware/language.hpp"
#include "app/emailqueue/sweep.hpp"
#include "app/ops/readiness.hpp"
#include "app/service/adminService/adminService.hpp"
#include "app/service/authService/authService.hpp"
#include "app/service/authService/sweeps.hpp"
#include "app/service/emailService/durable.hpp"
#include "app/service/emailService/emailService.hpp"
#include "app/service/productDescriptionService/productDescriptionService.hpp"
#include "app/service/productDescriptionService/product_search.hpp"
#include "app/service/translationService/translationService.hpp"
#include "app/service/translationJobs/translationJobs.hpp"
#include "app/service/translationJobs/translator.hpp"
#include "app/upgrade/upgrade.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "lib/log/log.hpp"

namespace web {
namespace {

void LoadCatalogue(const langsService::LangService& langs) {
  if (auto loaded = langs.LoadTranslations(); !loaded) {
    logging::Print("Warning: Failed to load translations on startup: " + loaded.error().What());
  } else {
    logging::Print("Translations loaded successfully on startup");
  }
}

template <class D>
D Or(std::chrono::nanoseconds set, D fallback) {
  return set.count() > 0 ? std::chrono::duration_cast<D>(set) : fallback;
}

translationJobs::WorkerOptions JobWorkerOptions(const config::TranslationJobsConfig& cfg) {
  translationJobs::WorkerOptions o;
  if (cfg.InFlight > 0) o.in_flight = static_cast<unsigned>(cfg.InFlight);
  if (cfg.Attempts > 0) o.attempts = static_cast<unsigned>(cfg.Attempts);
  o.lease = std::max(std::chrono::seconds(1), Or(cfg.Lease, o.lease));
  o.retry_delay = Or(cfg.RetryDelay, o.retry_delay);
  o.retry_max = Or(cfg.RetryMax, o.retry_max);
  o.call_timeout = Or(cfg.CallTimeout, o.call_timeout);
  o.poll = Or(cfg.Poll, o.poll);
  o.pause_recheck = Or(cfg.PauseRecheck, o.pause_recheck);
  return o;
}

}  // namespace

std::unique_ptr<Components> Build(Server& server, const db::Database& db) {
  const config::Config& cfg = server.Cfg();

  // The table upgrades come before anything uses the database: now when it is connected
  // (start-up waits for them), else once the retry connects, before the pool is published.
  auto upgraded = std::make_shared<std::atomic<bool>>(false);
  db.BeforeConnected([upgraded](sql::Pool& pool) { upgraded->store(upgrade::RunAtStartUp(pool)); });

  // Languages and translations: the store is process-wide (T_ reads it), empty until loaded.
  i18n::TransStore();
  auto parts = std::make_unique<Components>(Components{
      // Each load first brings the tables up to the built-in catalogue; a reload reaches every
      // instance on the database through the shared catalogue version.
      .LangSrv = langsService::LangService(langs::LangsRepo(db), catalogue::Syncer(db),
                                           langs::CatalogueVersion(db)),
      .outbox = nullptr,
      .refresher = nullptr,
      .jobs = nullptr,
      .reconnector = nullptr,
      .housekeeper = nullptr,
      .ops = nullptr,
  });
  const langsService::LangService& langs = parts->LangSrv;

  // E-mails leave through the background outbox, so that no reply waits on SMTP.
  // With EMAIL_QUEUE_ENABLED they are stored in the table every instance sends from.
  emailService::Durable durable = emailService::NewDurable(cfg.Email, db);
  parts->outbox = std::make_unique<emailService::Outbox>(
      std::make_shared<const emailService::EmailService>(
          emailService::NewEmailService(cfg, langs, durable.enqueue)),
      emailService::Outbox::Options{.durable = durable.queue, .bell = durable.bell});

  // Accounts: one service behind the account routes and both authentication steps.
  authService::StartUp(cfg.Auth);
  const authService::AuthService auth(db, cfg.Auth, cfg.App.BaseURL, *parts->outbox,
                                      cfg.OAuth.Google);

  // Administration of accounts, behind the administrator step.
  auto admins = std::make_shared<const adminService::AdminService>(
      db, [auth](const model::Customer& c) { return auth.ResendVerification(c); },
      [outbox = parts->outbox.get(), base = cfg.App.BaseURL](const model::Customer& c) {
        return outbox->SendAccountApprovedEmail(c.Email, base, c.Lang, c.PersonName());
      });

  // Machine translation, one per process (its bound on the calls in flight is the process's):
  // ends the process without usable translation credentials.
  auto translator =
      translationService::NewTranslationService(cfg.GoogleTranslate, cfg.TranslationLimits, db);
  if (!translator) logging::Fatal(translator.error().What());

  // Product descriptions.
  auto products = std::make_shared<const productDescriptionService::ProductDescriptionService>(
      db, *translator, langs, cfg.ProductText.AllowActiveContent);

  // The editor's listings; a bad shop name is logged and names nothing.
  auto shopNames = productDescriptionService::ParseShopNames(cfg.ProductText.ShopNames);
  if (!shopNames) logging::Error("PRODUCT_SHOP_NAMES: " + shopNames.error().What());
  auto productSearch = std::make_shared<const productDescriptionService::ProductSearch>(
      db, shopNames.value_or(std::map<uint64_t, std::string>{}));

  // Translation jobs: the routes, and the worker that translates their products in the
  // background on every instance.
  auto fields = std::make_shared<const translationJobs::Translator>(products, langs);
  auto jobs = std::make_shared<const translationJobs::TranslationJobs>(db, fields);

  // The middleware chain and the route table.
  const Handlers handlers{
      .language = middleware::LanguageMiddleware(langs),
      .authenticate = middleware::AuthMiddleware(auth),
      .approved = middleware::RequireApproval(auth.approvals(), cfg.Auth.RequireApproval),
      .admin = middleware::RequireAdmin(),
      .langs = api::LangHandler(langs,
                                [admins](const model::UserSession& by, bool loaded) {
                                  return admins->RecordServiceAction(
                                      {by.UserID, by.Email}, adminService::kReloadCatalogue, "{}",
                                      loaded ? R"({"catalogue":"reloaded"})"
                                             : R"({"catalogue":"not reloaded"})");
                                }),
      .settings = api::SettingsHandler(cfg),
      .auth = api::AuthHandler(auth, cfg),
      .products = restricted::ProductDescriptionHandler(products),
      .admins = restricted::AdminHandler(admins),
      .ready = ops::ReadyHandler(std::make_shared<ops::Readiness>(
          ops::ProcessProbe(cfg.Database, [upgraded] { return upgraded->load(); }))),
      .productSearch = restricted::ProductSearchHandler(productSearch),
      .translationMemory = restricted::TranslationMemoryHandler(*translator, admins),
      .translationJobs = restricted::TranslationJobsHandler(jobs),
      .translationTerms =
          restricted::TranslationTermsHandler(translationService::TermsStore(db)),
  };
  if (auto setup = server.Setup(handlers); !setup) {
    logging::Fatal("Failed to setup server: " + setup.error().What());
  }

  // The catalogue, and the language step's copy of the language table kept fresh.
  LoadCatalogue(langs);
  parts->refresher =
      std::make_unique<langsService::LanguageRefresher>(langs, std::chrono::seconds(1));

  // A database that comes up later gets the same start-up steps once the retry reaches it. The
  // step holds the service by address: the retry stops before the service goes.
  if (!db.Connected()) {
    db.OnConnected([&langs](sql::Pool&) { LoadCatalogue(langs); });
    parts->reconnector = std::make_unique<db::Reconnector>(db, cfg.Database);
  }

  parts->jobs = std::make_unique<translationJobs::Worker>(db, fields,
                                                          JobWorkerOptions(cfg.TranslationJobs));
  server.OnStop([worker = parts->jobs.get()] { worker->StopClaiming(); });

  // Rows no longer needed, deleted in the background by one instance at a time. Each subsystem
  // adds its sweeps to this list (see app/housekeeping/housekeeping.hpp).
  std::vector<housekeeping::Sweep> sweeps = authService::Sweeps(cfg.Auth);
  sweeps.push_back(emailqueue::FinishedMessages(
      std::chrono::duration_cast<std::chrono::microseconds>(cfg.Email.QueueRetention)));
  parts->housekeeper = std::make_unique<housekeeping::Housekeeper>(
      db, std::move(sweeps),
      housekeeping::Options{
          .interval =
              std::chrono::duration_cast<std::chrono::milliseconds>(cfg.Housekeeping.Interval),
          .batch = cfg.Housekeeping.Batch,
          .chunk = housekeeping::Options{}.chunk,
          .holder = {},
      });

  // Metrics on a listener of their own, when METRICS_PORT is set.
  parts->ops = std::make_unique<ops::Operations>(
      cfg.Server, ops::Operations::Sources{db, langs, *parts->outbox, *translator});
  return parts;
}

}  // namespace web
