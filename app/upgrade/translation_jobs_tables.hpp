#pragma once
// The upgrade steps of the translation jobs' tables: one row per job (norvo_translation_jobs) and
// one per product of a job (norvo_translation_job_items), which the workers of every instance
// claim with a lease on the row.

#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace upgrade {

// `active_shop` is the shop only while the job is queued, running or paused (else NULL), so the
// unique key on it and the target language admits one such job per shop and language, decided by
// the insert itself.
errors::Status CreateTranslationJobs(sql::Querier& db);
errors::Status CreateTranslationJobItems(sql::Querier& db);

}  // namespace upgrade
