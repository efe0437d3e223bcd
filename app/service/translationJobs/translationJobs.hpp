#pragma once
// Translation jobs: many products of one shop translated from one language into another in the
// background, with their state in the service's own tables (norvo_translation_jobs and
// norvo_translation_job_items), so that a job survives restarts and the workers of every instance
// on the database share it. The routes' operations are here; the worker is in worker.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/db/db.hpp"
#include "app/model/datetime.hpp"
#include "lib/errors/errors.hpp"

namespace translationJobs {

class Translator;

// The most product ids one job may list.
inline constexpr size_t kMaxListedProducts = 10000;

struct JobRequest {
  uint64_t shopID = 0;
  uint64_t fromLangID = 0;
  uint64_t toLangID = 0;
  std::string scope;                 // "list", "all" (every product of the shop) or "missing"
  std::vector<uint64_t> productIDs;  // scope "list" only
  // "empty" (only empty target fields), "all", or "outdated" (fields whose source changed since
  // the machine translated them and that no person edited since, unless includeEdited).
  std::string write = "empty";
  bool includeEdited = false;  // "outdated" only, an administrator's
};

struct Job {
  uint64_t id = 0;
  uint64_t shopID = 0;
  uint64_t fromLangID = 0;
  uint64_t toLangID = 0;
  std::string scope;
  std::string write;
  bool includeEdited = false;
  std::string state;  // queued, running, paused, finished, cancelled
  std::optional<std::string> pauseReason;
  uint64_t total = 0;
  uint64_t done = 0;
  uint64_t failed = 0;
  uint64_t skipped = 0;
  uint64_t charactersSent = 0;
  uint64_t charactersFromMemory = 0;
  uint64_t startedBy = 0;
  model::DateTime createdAt{};
  std::optional<model::DateTime> startedAt;
  std::optional<model::DateTime> finishedAt;
};

struct JobPage {
  std::vector<Job> jobs;
  uint64_t total = 0;
};

struct Failure {
  uint64_t productID = 0;
  // A catalogue key prefixed with "key:" (localised when shown), or a plain text.
  std::string reason;
};

struct Estimate {
  uint64_t products = 0;  // that would be sent
  uint64_t characters = 0;
  uint64_t charactersFromMemory = 0;
  uint64_t total = 0;                   // the products the job would hold (its total)
  std::vector<uint64_t> missingSource;  // listed ids without source texts, left out of the job
};

// Who asks: options that touch every product or overwrite texts are an administrator's.
struct Actor {
  uint64_t userID = 0;
  bool admin = false;
};

class TranslationJobs {
 public:
  TranslationJobs(db::Database db, std::shared_ptr<const Translator> translator)
      : db_(std::move(db)), translator_(std::move(translator)) {}

  // Errors: ErrBadAttribute (a bad request), ErrAdminRequired (scope "all"/"missing", write
  // "all" or include_edited by a non-administrator), ErrUnknownLanguage (either language does
  // not exist), ErrShopNotFound (the shop has no products), "database error: %w".
  errors::Result<Estimate> EstimateJob(const Actor& actor, const JobRequest& request) const;
  // The same checks, before anything is stored; ErrJobAlreadyRunning when the shop and target
  // language have a job queued, running or paused.
  errors::Result<Job> Start(const Actor& actor, const JobRequest& request) const;
  errors::Result<JobPage> List(uint64_t limit, uint64_t offset) const;
  // ErrJobNotFound for an unknown id.
  errors::Result<Job> Get(uint64_t id) const;
  errors::Result<std::vector<Failure>> Failures(uint64_t id) const;
  // Its starter or an administrator (else ErrJobCancelForbidden); a job already ended is
  // answered as it is.
  errors::Result<Job> Cancel(const Actor& actor, uint64_t id) const;
  // Queues the failed items again and the job with them (ErrJobAlreadyRunning when another job
  // of the shop and language has started meanwhile).
  errors::Result<Job> Retry(const Actor& actor, uint64_t id) const;

 private:
  // The request's shape and the actor's rights, then that its languages and shop exist.
  errors::Status Check(const Actor& actor, const JobRequest& request) const;
  errors::Status Exists(const JobRequest& request) const;
  // ErrJobNotFound, or ErrJobCancelForbidden unless the actor started the job or administers.
  errors::Status MayChange(const Actor& actor, uint64_t id) const;

  db::Database db_;
  std::shared_ptr<const Translator> translator_;
};

}  // namespace translationJobs
