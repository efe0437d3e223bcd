/*
 * Keeps translation jobs and their items in two tables and moves both through their states. A job
 * is inserted queued with pending items; workers find it through ActiveJobs, take items with
 * ClaimItem under a lease, and end each claim by finishing, failing or releasing the item. Those
 * endings match on holder and pending state, so a worker whose item was taken over changes
 * nothing. A job's totals are not stored but summed from its items on each read. Pausing and
 * cancelling touch only the job row, and the items wait in whatever state they have.
 */
#include "app/service/translationJobs/store.hpp"

#include <fmt/format.h>

#include "app/service/translationJobs/rows.hpp"
#include "app/utils/responseErrors/response_errors.hpp"

namespace translationJobs {
namespace {

namespace re = responseErrors;

// JobOf reads these by position, so both must change together. A comparison yields 1 or 0 in
// MySQL, so SUM counts the matching items. For a job without items the LEFT JOIN leaves one row of
// NULLs: COUNT of a column gives 0, but SUM gives NULL, hence the COALESCE.
constexpr std::string_view kJobColumns =
    "j.`id`, j.`shop_id`, j.`from_lang_id`, j.`to_lang_id`, j.`scope`, j.`write_mode`, "
    "j.`state`, j.`pause_reason`, j.`started_by`, j.`created_at`, j.`started_at`, "
    "j.`finished_at`, COUNT(i.`product_id`), COALESCE(SUM(i.`state` = 'done'), 0), "
    "COALESCE(SUM(i.`state` = 'failed'), 0), COALESCE(SUM(i.`state` = 'skipped'), 0), "
    "COALESCE(SUM(i.`characters_sent`), 0), COALESCE(SUM(i.`characters_from_memory`), 0)";

constexpr std::string_view kItems = "`norvo_translation_job_items`";

Job JobOf(const sql::Row& r) {
  Job j;
  j.id = r[0].Uint64();
  j.shopID = r[1].Uint64();
  j.fromLangID = r[2].Uint64();
  j.toLangID = r[3].Uint64();
  j.scope = r[4].Text();
  j.write = r[5].Text();
  // Undoes StoredWrite: "outdated+edited" becomes "outdated" with includeEdited set, the form in
  // which the request came.
  if (j.write == kOutdatedEdited) {
    j.write = "outdated";
    j.includeEdited = true;
  }
  j.state = r[6].Text();
  j.pauseReason = r[7].OptText();
  j.startedBy = r[8].Uint64();
  j.createdAt = r[9].TimeValue();
  j.startedAt = r[10].OptTime();
  j.finishedAt = r[11].OptTime();
  j.total = r[12].Uint64();
  j.done = r[13].Uint64();
  j.failed = r[14].Uint64();
  j.skipped = r[15].Uint64();
  j.charactersSent = r[16].Uint64();
  j.charactersFromMemory = r[17].Uint64();
  return j;
}

// For statements whose number of changed rows does not matter to the caller.
errors::Status Done(const errors::Result<sql::ExecResult>& r) {
  if (!r) return errors::Fail(r.error());
  return {};
}

// A duplicate of the active key is the one job per shop and language already there.
errors::Error ActiveKeyError(const errors::Error& err) {
  if (errors::Is(err, sql::ErrDuplicateEntry)) return re::ErrJobAlreadyRunning;
  return err;
}

// The listed products that have source texts, as the estimate counts them: an id without them
// would only fail.
errors::Status InsertListed(sql::Querier& tx, uint64_t jobID, const JobRequest& request) {
  std::vector<uint64_t> ids = request.productIDs;
  std::sort(ids.begin(), ids.end());
  // Duplicates must go before the list is cut into batches. Within one IN list a repeated id
  // matches once, but in two batches it would insert the same item twice.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  constexpr size_t kBatch = 500;
  // 1200 ids, for instance, go out as 500, 500 and 200. A failure midway leaves earlier batches
  // inserted until the caller's transaction rolls back.
  for (size_t at = 0; at < ids.size(); at += kBatch) {
    std::string marks;
    std::vector<sql::Value> args{jobID, request.shopID, request.fromLangID};
    for (size_t i = at; i < std::min(ids.size(), at + kBatch); ++i) {
      marks += marks.empty() ? "?" : ", ?";
      args.emplace_back(ids[i]);
    }
    const std::string insert = fmt::format(
        "INSERT INTO {} (`job_id`, `product_id`) SELECT ?, s.`id_product` FROM `ps_product_lang` "
        "s WHERE s.`id_shop` = ? AND s.`id_lang` = ? AND s.`id_product` IN ({})",
        kItems, marks);
    if (auto s = Done(tx.Exec(insert, args)); !s) return s;
  }
  return {};
}

}  // namespace

errors::Result<Job> ReadJob(sql::Querier& db, uint64_t id) {
  // GROUP BY matters even for a single job: without it the aggregates would return a row for an
  // unknown id too, and the check for an empty result could not work.
  static const std::string statement = fmt::format(
      "SELECT {} FROM `norvo_translation_jobs` j LEFT JOIN {} i ON i.`job_id` = j.`id` "
      "WHERE j.`id` = ? GROUP BY j.`id`",
      kJobColumns, kItems);
  auto rows = db.Query(statement, {id});
  if (!rows) return errors::Fail(rows.error());
  if (rows->empty()) return errors::Fail(re::ErrJobNotFound);
  return JobOf(rows->front());
}

errors::Result<JobPage> ReadJobs(sql::Querier& db, uint64_t limit, uint64_t offset) {
  // LIMIT sits in the inner query so that only the items of this page's jobs are joined and
  // summed. The outer ORDER BY is needed because the order of a derived table does not carry over.
  static const std::string statement = fmt::format(
      "SELECT {} FROM (SELECT * FROM `norvo_translation_jobs` ORDER BY `id` DESC LIMIT ? "
      "OFFSET ?) j LEFT JOIN {} i ON i.`job_id` = j.`id` GROUP BY j.`id` ORDER BY j.`id` DESC",
      kJobColumns, kItems);
  auto rows = db.Query(statement, {limit, offset});
  if (!rows) return errors::Fail(rows.error());
  auto count = db.QueryRow("SELECT COUNT(*) FROM `norvo_translation_jobs`");
  if (!count) return errors::Fail(count.error());
  JobPage page;
  for (const sql::Row& r : *rows) page.jobs.push_back(JobOf(r));
  // The total covers all jobs, not just this page, so that callers can work out the number of
  // pages.
  page.total = (*count)[0].Uint64();
  return page;
}

errors::Result<std::vector<Failure>> ReadFailures(sql::Querier& db, uint64_t id) {
  static const std::string statement = fmt::format(
      "SELECT `product_id`, `reason` FROM {} WHERE `job_id` = ? AND `state` = 'failed' "
      "ORDER BY `product_id`",
      kItems);
  auto rows = db.Query(statement, {id});
  if (!rows) return errors::Fail(rows.error());
  std::vector<Failure> out;
  for (const sql::Row& r : *rows) out.push_back({r[0].Uint64(), r[1].Text()});
  return out;
}

errors::Result<uint64_t> InsertJob(sql::Querier& tx, const Actor& actor,
                                   const JobRequest& request) {
  // The job row goes first, because its generated id is needed for the items and because the
  // unique key then refuses a second active job before any items are written.
  auto job = tx.Exec(
      "INSERT INTO `norvo_translation_jobs` (`shop_id`, `from_lang_id`, `to_lang_id`, `scope`, "
      "`write_mode`, `state`, `started_by`, `created_at`) "
      "VALUES (?, ?, ?, ?, ?, 'queued', ?, NOW(6))",
      {request.shopID, request.fromLangID, request.toLangID, request.scope,
       StoredWrite(request.write, request.includeEdited), actor.userID});
  if (!job) return errors::Fail(ActiveKeyError(job.error()));
  const uint64_t id = job->last_insert_id;
  if (request.scope == "list") {
    if (auto s = InsertListed(tx, id, request); !s) return errors::Fail(s.error());
    return id;
  }
  std::string insert = fmt::format(
      "INSERT INTO {} (`job_id`, `product_id`) SELECT ?, s.`id_product` FROM `ps_product_lang` s "
      "WHERE s.`id_shop` = ? AND s.`id_lang` = ?",
      kItems);
  std::vector<sql::Value> args{id, request.shopID, request.fromLangID};
  if (request.scope == "missing") {
    // TargetHasTextSQL refers to the alias `s` above and brings the last placeholder, so its
    // language is appended after the other arguments. NOT EXISTS admits products without a target
    // row as well as those whose updatable texts are all empty.
    insert += " AND NOT " + TargetHasTextSQL();
    args.emplace_back(request.toLangID);
  }
  if (auto s = Done(tx.Exec(insert, args)); !s) return errors::Fail(s.error());
  return id;
}

errors::Result<std::vector<JobHead>> ActiveJobs(sql::Querier& db) {
  // Paused jobs are left out, which is what keeps their items from being claimed until
  // ResumePaused.
  auto rows = db.Query(
      "SELECT `id`, `shop_id`, `from_lang_id`, `to_lang_id`, `write_mode`, `state` FROM "
      "`norvo_translation_jobs` WHERE `state` IN ('queued', 'running') ORDER BY `id`");
  if (!rows) return errors::Fail(rows.error());
  std::vector<JobHead> out;
  for (const sql::Row& r : *rows) {
    out.push_back(
        {r[0].Uint64(), r[1].Uint64(), r[2].Uint64(), r[3].Uint64(), r[4].Text(), r[5].Text()});
  }
  return out;
}

errors::Result<std::optional<Claim>> ClaimItem(sql::Querier& db, const JobHead& job,
                                               const std::string& holder, std::chrono::seconds ttl,
                                               size_t spread) {
  // A plain read picks candidates; the guarded UPDATE of one row by its key decides the claim:
  // of several workers that found the same item free, only the one whose statement changed the
  // row holds it. (An UPDATE searching the index would lock every row it passed.)
  constexpr std::string_view kFree =
      "`state` = 'pending' AND (`lease_until` IS NULL OR `lease_until` < NOW(6)) "
      "AND (`next_try_at` IS NULL OR `next_try_at` <= NOW(6))";
  static const std::string pick = fmt::format(
      "SELECT `product_id`, `attempts` FROM {} WHERE `job_id` = ? AND {} "
      "ORDER BY `product_id` LIMIT 32",
      kItems, kFree);
  static const std::string claim = fmt::format(
      "UPDATE {} SET `holder` = ?, `lease_until` = NOW(6) + INTERVAL ? SECOND "
      "WHERE `job_id` = ? AND `product_id` = ? AND {}",
      kItems, kFree);
  auto candidates = db.Query(pick, {job.id});
  if (!candidates) return errors::Fail(candidates.error());
  // Workers start at different candidates, so that they rarely race for one row.
  const size_t n = candidates->size();
  // With 5 candidates and a spread of 7, the order is 2, 3, 4, 0, 1. With none, the loop does not
  // run and nothing is divided by zero.
  for (size_t i = 0; i < n; ++i) {
    const sql::Row& c = (*candidates)[(spread + i) % n];
    auto taken = db.Exec(claim, {holder, static_cast<int64_t>(ttl.count()), job.id, c[0].Uint64()});
    if (!taken) {
      // A conflict with another transaction concerns this row only, so the next candidate is
      // tried.
      if (errors::Is(taken.error(), sql::ErrTxConflict)) continue;
      return errors::Fail(taken.error());
    }
    // No changed row means that another worker took the item after the read. Nullopt is therefore
    // also the result when all candidates, at most 32, were lost in this way.
    if (taken->rows_affected == 1) {
      return std::optional<Claim>(Claim{.job = job,
                                        .productID = c[0].Uint64(),
                                        .attempts = static_cast<unsigned>(c[1].Uint64()),
                                        .holder = holder});
    }
  }
  return std::optional<Claim>{};
}

errors::Status MarkRunning(sql::Querier& db, uint64_t jobID) {
  // The state guard keeps a late call from reviving a paused or cancelled job. COALESCE keeps the
  // first start time when a job is queued again by a retry.
  return Done(
      db.Exec("UPDATE `norvo_translation_jobs` SET `state` = 'running', "
              "`started_at` = COALESCE(`started_at`, NOW(6)) WHERE `id` = ? AND `state` = 'queued'",
              {jobID}));
}

errors::Result<bool> FinishItem(sql::Querier& tx, const Claim& claim, std::string_view state,
                                uint64_t sent, uint64_t fromMemory) {
  // The guard does not look at the lease's time: a holder that overran its lease may still finish
  // as long as nobody else has claimed the item. Characters are added to the tally, since earlier
  // attempts may have counted some already.
  static const std::string statement = fmt::format(
      "UPDATE {} SET `state` = ?, `holder` = '', `lease_until` = NULL, `reason` = NULL, "
      "`characters_sent` = `characters_sent` + ?, "
      "`characters_from_memory` = `characters_from_memory` + ?, `finished_at` = NOW(6) "
      "WHERE `job_id` = ? AND `product_id` = ? AND `holder` = ? AND `state` = 'pending'",
      kItems);
  auto done =
      tx.Exec(statement, {state, sent, fromMemory, claim.job.id, claim.productID, claim.holder});
  if (!done) return errors::Fail(done.error());
  // The state always changes when the row matches, so one changed row means that the claim still
  // held.
  return done->rows_affected == 1;
}

errors::Status AddSent(sql::Querier& db, const Claim& claim, uint64_t sent) {
  // Must run before the claim is failed or released: both clear the holder, after which this
  // matches no row. The item stays claimed.
  static const std::string statement =
      fmt::format("UPDATE {} SET `characters_sent` = `characters_sent` + ? "
                  "WHERE `job_id` = ? AND `product_id` = ? AND `holder` = ? AND `state` = 'pending'",
                  kItems);
  return Done(db.Exec(statement, {sent, claim.job.id, claim.productID, claim.holder}));
}

errors::Result<bool> FailItem(sql::Querier& db, const Claim& claim, const std::string& reason) {
  // Ends the item at once, whatever attempts remain. The characters are not touched here, so any
  // that were sent must be counted through AddSent beforehand.
  static const std::string statement = fmt::format(
      "UPDATE {} SET `state` = 'failed', `holder` = '', `lease_until` = NULL, `reason` = ?, "
      "`attempts` = `attempts` + 1, `finished_at` = NOW(6) "
      "WHERE `job_id` = ? AND `product_id` = ? AND `holder` = ? AND `state` = 'pending'",
      kItems);
  auto done = db.Exec(statement, {reason, claim.job.id, claim.productID, claim.holder});
  if (!done) return errors::Fail(done.error());
  return done->rows_affected == 1;
}

errors::Status ReleaseItem(sql::Querier& db, const Claim& claim, std::chrono::milliseconds after,
                           bool charge, unsigned attempts, const std::string& reason) {
  // `state` is assigned before `attempts`: the server applies the assignments in order.
  static const std::string statement = fmt::format(
      "UPDATE {} SET `state` = IF(? AND `attempts` + 1 >= ?, 'failed', 'pending'), "
      "`finished_at` = IF(`state` = 'failed', NOW(6), NULL), "
      "`attempts` = `attempts` + IF(?, 1, 0), `reason` = IF(?, ?, `reason`), `holder` = '', "
      "`lease_until` = NULL, `next_try_at` = NOW(6) + INTERVAL ? MICROSECOND "
      "WHERE `job_id` = ? AND `product_id` = ? AND `holder` = ? AND `state` = 'pending'",
      kItems);
  // The arguments follow the placeholders, so `charge` appears three times: for the state, the
  // count and the reason. The delay is converted to microseconds, 1500 ms becoming 1500000.
  return Done(db.Exec(statement, {charge, attempts, charge, charge, reason,
                                  static_cast<int64_t>(after.count()) * 1000, claim.job.id,
                                  claim.productID, claim.holder}));
}

errors::Status ReleaseHolders(sql::Querier& db, const std::vector<std::string>& holders) {
  // An empty IN list would be a syntax error, and there is nothing to free.
  if (holders.empty()) return {};
  std::string marks;
  std::vector<sql::Value> args;
  for (const std::string& h : holders) {
    marks += marks.empty() ? "?" : ", ?";
    args.emplace_back(h);
  }
  // Neither attempts nor `next_try_at` change: the interruption is not the item's failure, and
  // other workers may claim it immediately.
  return Done(db.Exec(fmt::format("UPDATE {} SET `holder` = '', `lease_until` = NULL "
                                  "WHERE `holder` IN ({}) AND `state` = 'pending'",
                                  kItems, marks),
                      args));
}

errors::Result<std::string> JobState(sql::Querier& db, uint64_t jobID) {
  auto row = db.QueryRow("SELECT `state` FROM `norvo_translation_jobs` WHERE `id` = ?", {jobID});
  if (!row) return errors::Fail(row.error());
  return (*row)[0].Text();
}

errors::Result<bool> FinishJobIfDone(sql::Querier& db, uint64_t jobID) {
  // A claimed item stays pending until its worker ends it, so the job cannot finish while work is
  // under way; failed items do not hold it back. Queued is accepted too, as a job without pending
  // items gets no claim that would set it running. Of several workers calling this at once, one
  // sees true.
  static const std::string statement = fmt::format(
      "UPDATE `norvo_translation_jobs` SET `state` = 'finished', `finished_at` = NOW(6) "
      "WHERE `id` = ? AND `state` IN ('queued', 'running') AND NOT EXISTS "
      "(SELECT 1 FROM {} WHERE `job_id` = ? AND `state` = 'pending')",
      kItems);
  auto done = db.Exec(statement, {jobID, jobID});
  if (!done) return errors::Fail(done.error());
  return done->rows_affected == 1;
}

errors::Status PauseJob(sql::Querier& db, uint64_t jobID, std::string_view reason) {
  // A job already paused does not match, so a second call leaves the first reason and pause time
  // in place.
  return Done(
      db.Exec("UPDATE `norvo_translation_jobs` SET `state` = 'paused', `pause_reason` = ?, "
              "`paused_at` = NOW(6) WHERE `id` = ? AND `state` IN ('queued', 'running')",
              {reason, jobID}));
}

errors::Status ResumePaused(sql::Querier& db, std::chrono::milliseconds after) {
  // Either condition suffices. A job paused at 23:50 with an `after` of one hour resumes just past
  // midnight, because its pause then lies on an earlier day by the server's clock.
  return Done(
      db.Exec("UPDATE `norvo_translation_jobs` SET `state` = 'running', `pause_reason` = NULL, "
              "`paused_at` = NULL WHERE `state` = 'paused' AND "
              "(`paused_at` <= NOW(6) - INTERVAL ? MICROSECOND OR DATE(`paused_at`) < CURDATE())",
              {static_cast<int64_t>(after.count()) * 1000}));
}

errors::Result<bool> CancelJob(sql::Querier& db, uint64_t jobID) {
  // Items are left alone: pending ones remain pending but are out of reach, as ActiveJobs no
  // longer lists the job. A worker already holding an item can still finish it, since that guard
  // looks only at the item.
  auto done = db.Exec(
      "UPDATE `norvo_translation_jobs` SET `state` = 'cancelled', `pause_reason` = NULL, "
      "`finished_at` = NOW(6) WHERE `id` = ? AND `state` IN ('queued', 'running', 'paused')",
      {jobID});
  if (!done) return errors::Fail(done.error());
  return done->rows_affected == 1;
}

errors::Status RequeueFailed(sql::Querier& tx, uint64_t jobID) {
  // The job goes first: becoming queued makes it active again, and if the unique key refuses that,
  // the items have not been touched.
  auto job = tx.Exec(
      "UPDATE `norvo_translation_jobs` SET `state` = 'queued', `finished_at` = NULL "
      "WHERE `id` = ? AND `state` IN ('finished', 'cancelled')",
      {jobID});
  if (!job) return errors::Fail(ActiveKeyError(job.error()));
  // Failed items start over with no attempts and no waiting time, but keep the characters they
  // have sent. Done and skipped items are not repeated, and items still pending from a cancelled
  // job become claimable again along with these.
  static const std::string items = fmt::format(
      "UPDATE {} SET `state` = 'pending', `attempts` = 0, `reason` = NULL, `next_try_at` = NULL, "
      "`finished_at` = NULL WHERE `job_id` = ? AND `state` = 'failed'",
      kItems);
  return Done(tx.Exec(items, {jobID}));
}

}  // namespace translationJobs
