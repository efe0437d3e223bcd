#pragma once
// The jobs' rows. Every change of shared state is one statement guarded by the state it changes
// and decided by the rows it changed: a claim by the item's lease, a finish by the claim's
// holder, a job's one active run per shop and target language by a unique key.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/service/translationJobs/translationJobs.hpp"
#include "lib/sql/sql.hpp"

namespace translationJobs {

// The job's columns and its items' counts, for the statements below.
errors::Result<Job> ReadJob(sql::Querier& db, uint64_t id);
errors::Result<JobPage> ReadJobs(sql::Querier& db, uint64_t limit, uint64_t offset);
errors::Result<std::vector<Failure>> ReadFailures(sql::Querier& db, uint64_t id);

// The job and its items in one transaction; ErrJobAlreadyRunning from the unique key.
errors::Result<uint64_t> InsertJob(sql::Querier& tx, const Actor& actor, const JobRequest& request);

// A job's fixed columns, for the worker.
struct JobHead {
  uint64_t id = 0;
  uint64_t shopID = 0;
  uint64_t fromLangID = 0;
  uint64_t toLangID = 0;
  std::string write;
  std::string state;  // queued or running when read
};

// One claimed item: the holder names this claim alone.
struct Claim {
  JobHead job;
  uint64_t productID = 0;
  unsigned attempts = 0;  // failed attempts before this one
  std::string holder;
};

// Jobs whose items may be claimed (queued or running), oldest first.
errors::Result<std::vector<JobHead>> ActiveJobs(sql::Querier& db);
// Claims a free item of the job for `ttl` under `holder` (one guarded UPDATE), trying the first
// free ones from the `spread`-th on; nullopt when none is free now.
errors::Result<std::optional<Claim>> ClaimItem(sql::Querier& db, const JobHead& job,
                                               const std::string& holder, std::chrono::seconds ttl,
                                               size_t spread);
// The job is running from its first claim on.
errors::Status MarkRunning(sql::Querier& db, uint64_t jobID);
// Ends the item as done or skipped with what it sent, inside the caller's transaction; false
// when the claim no longer holds it (then nothing may be written).
errors::Result<bool> FinishItem(sql::Querier& tx, const Claim& claim, std::string_view state,
                                uint64_t sent, uint64_t fromMemory);
// Counts characters that a call sent for the item whose result was not written (a failed
// write): the job's tally is what went out.
errors::Status AddSent(sql::Querier& db, const Claim& claim, uint64_t sent);
// Fails the item with its reason; false when the claim no longer holds it.
errors::Result<bool> FailItem(sql::Querier& db, const Claim& claim, const std::string& reason);
// Frees the item for a later claim after `after`, counting a failed attempt when `charge`
// (failed for good once `attempts` are spent, with the reason).
errors::Status ReleaseItem(sql::Querier& db, const Claim& claim, std::chrono::milliseconds after,
                           bool charge, unsigned attempts, const std::string& reason);
// Frees every item still held by these claims at once (shutdown).
errors::Status ReleaseHolders(sql::Querier& db, const std::vector<std::string>& holders);
// The job's state now (cancelled or paused jobs stop their calls).
errors::Result<std::string> JobState(sql::Querier& db, uint64_t jobID);
// Finishes the job when no item is pending; true when it did.
errors::Result<bool> FinishJobIfDone(sql::Querier& db, uint64_t jobID);
// Pauses a running job with the reason.
errors::Status PauseJob(sql::Querier& db, uint64_t jobID, std::string_view reason);
// Sets paused jobs running again once paused for `after`, or since an earlier day.
errors::Status ResumePaused(sql::Querier& db, std::chrono::milliseconds after);

// Cancels a queued, running or paused job; false when it was in none of them.
errors::Result<bool> CancelJob(sql::Querier& db, uint64_t jobID);
// Queues a finished or cancelled job again with its failed items; ErrJobAlreadyRunning from the
// unique key.
errors::Status RequeueFailed(sql::Querier& tx, uint64_t jobID);

}  // namespace translationJobs
