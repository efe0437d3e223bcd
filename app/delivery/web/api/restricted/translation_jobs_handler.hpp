#pragma once
// Handlers of the translation jobs on /api/v1/restricted/translation-jobs: estimate, start, list,
// one job, its failures, cancel and retry. Bodies must be application/json (415 otherwise), so
// that no form of another site can start or cancel a job with the Lax cookies.

#include <memory>

#include "app/service/translationJobs/translationJobs.hpp"
#include "lib/http/http.hpp"

namespace restricted {

class TranslationJobsHandler {
 public:
  explicit TranslationJobsHandler(std::shared_ptr<const translationJobs::TranslationJobs> srv)
      : srv_(std::move(srv)) {}

  http::Result Estimate(http::Ctx& c) const;
  http::Result Start(http::Ctx& c) const;
  http::Result List(http::Ctx& c) const;
  http::Result Get(http::Ctx& c) const;
  http::Result Failures(http::Ctx& c) const;
  http::Result Cancel(http::Ctx& c) const;
  http::Result Retry(http::Ctx& c) const;

 private:
  using Action = errors::Result<translationJobs::Job> (translationJobs::TranslationJobs::*)(
      const translationJobs::Actor&, uint64_t) const;
  http::Result Act(http::Ctx& c, Action action) const;

  std::shared_ptr<const translationJobs::TranslationJobs> srv_;
};

// POST estimate, start, job/cancel, job/retry; GET "", job, job/failures.
void TranslationJobsHandlerRoutes(http::Router& group, const TranslationJobsHandler& handler);

}  // namespace restricted
