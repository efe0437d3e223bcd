/*
 * Checks requests for translation jobs, estimates what they would send, and starts, lists, cancels
 * and retries them. Estimating and starting both pass through Check first, so a request refused by
 * one is refused by the other for the same reasons. An estimate reads the products in batches and
 * adds them up without storing a job, while Start stores the job with its items in one
 * transaction. Changes to an existing job go through MayChange and end by reading the job again,
 * so the caller gets its stored state. Database failures are wrapped in DatabaseError, and errors
 * with a meaning for the caller pass unchanged.
 */
#include "app/service/translationJobs/rows.hpp"
#include "app/service/translationJobs/store.hpp"
#include "app/service/translationJobs/translationJobs.hpp"
#include "app/service/translationJobs/translator.hpp"
#include "app/utils/responseErrors/response_errors.hpp"

namespace translationJobs {
namespace {

namespace re = responseErrors;
using db::DatabaseError;

// Bounds the product texts held in memory at once while estimating.
constexpr size_t kEstimateBatch = 200;

// Counts what the job would send for these rows.
errors::Status Add(sql::Querier& db, Estimate& total, const Translator& translator,
                   const std::vector<ProductPair>& pairs, const JobRequest& request) {
  const PairQuery q{request.shopID, request.fromLangID, request.toLangID};
  const std::string write = StoredWrite(request.write, request.includeEdited);
  for (const ProductPair& pair : pairs) {
    // This must choose the same products as InsertJob's SQL condition for "missing", or the
    // estimate's total would differ from the job's number of items.
    if (request.scope == "missing" && !TargetMissing(pair.target)) continue;
    ++total.total;  // an item of the job, whether or not it sends anything
    // Uses the stored form of the write mode, so the fields are picked by the same function and
    // the same values as for a stored job.
    auto chosen = JobFields(db, q, pair.source.ProductID, pair.target, write);
    if (!chosen) return errors::Fail(DatabaseError(chosen.error()));
    const std::vector<std::string>& fields = *chosen;
    // A product with nothing to write still counts in `total` but not in `products`, which counts
    // those the translator could estimate.
    if (fields.empty()) continue;
    auto e = translator.Estimate(pair.source, fields, request.toLangID);
    // A source that cannot be sent (not well-formed, or holding a field's wrapper) fails its
    // item; it sends nothing.
    if (!e &&
        (errors::Is(e.error(), re::ErrInvalidXHTML) || errors::Is(e.error(), re::ErrAIBadOutput))) {
      continue;
    }
    if (!e) return errors::Fail(e.error());
    ++total.products;
    total.characters += e->characters;
    total.charactersFromMemory += e->charactersFromMemory;
  }
  return {};
}

}  // namespace

// Tests the form of the request first, then the actor's rights, and reads the database last. A
// user who is not an admin is left with scope "list" and write "empty", or "outdated" without
// edited texts.
errors::Status TranslationJobs::Check(const Actor& actor, const JobRequest& request) const {
  if (request.scope != "list" && request.scope != "all" && request.scope != "missing") {
    return errors::Fail(re::ErrBadAttribute);
  }
  if (request.write != "empty" && request.write != "all" && request.write != "outdated") {
    return errors::Fail(re::ErrBadAttribute);
  }
  if (request.includeEdited && request.write != "outdated") {
    return errors::Fail(re::ErrBadAttribute);
  }
  // The limit applies to the list as sent, before duplicates are removed.
  if (request.scope == "list" &&
      (request.productIDs.empty() || request.productIDs.size() > kMaxListedProducts)) {
    return errors::Fail(re::ErrBadAttribute);
  }
  if (request.scope != "list" && !request.productIDs.empty()) {
    return errors::Fail(re::ErrBadAttribute);
  }
  // "outdated" overwrites only machine texts that no person edited since; include_edited would
  // overwrite people's edits, as "all" does.
  if (!actor.admin &&
      (request.scope != "list" || request.write == "all" || request.includeEdited)) {
    return errors::Fail(re::ErrAdminRequired);
  }
  return Exists(request);
}

errors::Status TranslationJobs::Exists(const JobRequest& request) const {
  // Both languages are checked before a connection is taken, and the first unknown one decides the
  // error.
  for (const uint64_t lang : {request.fromLangID, request.toLangID}) {
    if (auto known = translator_->KnownLanguage(lang); !known) return known;
  }
  auto pool = db_.Pool();
  if (!pool) return errors::Fail(DatabaseError(pool.error()));
  auto shop = ShopHasProducts(**pool, request.shopID);
  if (!shop) return errors::Fail(DatabaseError(shop.error()));
  if (!*shop) return errors::Fail(re::ErrShopNotFound);
  return {};
}

errors::Result<Estimate> TranslationJobs::EstimateJob(const Actor& actor,
                                                      const JobRequest& request) const {
  if (auto ok = Check(actor, request); !ok) return errors::Fail(ok.error());
  auto pool = db_.Pool();
  if (!pool) return errors::Fail(DatabaseError(pool.error()));
  const PairQuery q{request.shopID, request.fromLangID, request.toLangID};
  Estimate total;
  if (request.scope == "list") {
    // Sorted and without duplicates, the ids can be matched against the rows in one pass, and a
    // product listed twice is counted once.
    std::vector<uint64_t> ids = request.productIDs;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (size_t at = 0; at < ids.size(); at += kEstimateBatch) {
      const size_t n = std::min(kEstimateBatch, ids.size() - at);
      auto pairs = ReadPairs(**pool, q, std::span(ids).subspan(at, n));
      if (!pairs) return errors::Fail(DatabaseError(pairs.error()));
      // Pairs come by product id, as the ids do: those between them have no source row.
      auto pair = pairs->begin();
      // For example, with ids 3, 5, 9 and rows for 3 and 9, the iterator moves to 9 after the
      // first id; 5 does not match and is reported missing, then 9 matches. The iterator advances
      // only on a match, so it needs both sides in ascending order.
      for (size_t i = at; i < at + n; ++i) {
        if (pair != pairs->end() && pair->source.ProductID == ids[i]) {
          ++pair;
        } else {
          total.missingSource.push_back(ids[i]);
        }
      }
      if (auto s = Add(**pool, total, *translator_, *pairs, request); !s) {
        return errors::Fail(s.error());
      }
    }
    return total;
  }
  // Starts below the first id, as the query asks for ids greater than `after`.
  uint64_t after = 0;
  for (;;) {
    auto pairs = ReadPairsAfter(**pool, q, after, kEstimateBatch);
    if (!pairs) return errors::Fail(DatabaseError(pairs.error()));
    // An empty page is the only normal end: a short page is followed by one more query.
    if (pairs->empty()) return total;
    // Pages are ordered by id, so the last row holds the highest one and each round moves forward.
    after = pairs->back().source.ProductID;
    if (auto s = Add(**pool, total, *translator_, *pairs, request); !s) {
      return errors::Fail(s.error());
    }
  }
}

errors::Result<Job> TranslationJobs::Start(const Actor& actor, const JobRequest& request) const {
  if (auto ok = Check(actor, request); !ok) return errors::Fail(ok.error());
  uint64_t id = 0;
  // If adding the items fails, the job row must not remain, hence one transaction for both.
  auto done = db_.Transact([&](sql::Tx& tx) -> errors::Status {
    auto inserted = InsertJob(tx, actor, request);
    if (!inserted) return errors::Fail(inserted.error());
    id = *inserted;
    return {};
  });
  if (!done) {
    // InsertJob has already translated a duplicate of the job row. A duplicate reported elsewhere
    // in the transaction gets the same answer, and other errors count as database failures.
    if (errors::Is(done.error(), re::ErrJobAlreadyRunning)) return errors::Fail(done.error());
    if (errors::Is(done.error(), sql::ErrDuplicateEntry)) {
      return errors::Fail(re::ErrJobAlreadyRunning);
    }
    return errors::Fail(DatabaseError(done.error()));
  }
  return Get(id);
}

errors::Result<JobPage> TranslationJobs::List(uint64_t limit, uint64_t offset) const {
  auto pool = db_.Pool();
  if (!pool) return errors::Fail(DatabaseError(pool.error()));
  auto page = ReadJobs(**pool, limit, offset);
  if (!page) return errors::Fail(DatabaseError(page.error()));
  return page;
}

errors::Result<Job> TranslationJobs::Get(uint64_t id) const {
  auto pool = db_.Pool();
  if (!pool) return errors::Fail(DatabaseError(pool.error()));
  auto job = ReadJob(**pool, id);
  // A missing job is an answer for the caller and must keep its own error, so it is not wrapped.
  if (!job && !errors::Is(job.error(), re::ErrJobNotFound)) {
    return errors::Fail(DatabaseError(job.error()));
  }
  return job;
}

errors::Result<std::vector<Failure>> TranslationJobs::Failures(uint64_t id) const {
  // Reading the job first makes an unknown id an error instead of an empty list of failures.
  if (auto job = Get(id); !job) return errors::Fail(job.error());
  auto pool = db_.Pool();
  if (!pool) return errors::Fail(DatabaseError(pool.error()));
  auto failures = ReadFailures(**pool, id);
  if (!failures) return errors::Fail(DatabaseError(failures.error()));
  return failures;
}

// Allows admins and the user who started the job. An unknown job is reported as not found before
// rights are considered.
errors::Status TranslationJobs::MayChange(const Actor& actor, uint64_t id) const {
  auto job = Get(id);
  if (!job) return errors::Fail(job.error());
  if (!actor.admin && job->startedBy != actor.userID) {
    return errors::Fail(re::ErrJobCancelForbidden);
  }
  return {};
}

errors::Result<Job> TranslationJobs::Cancel(const Actor& actor, uint64_t id) const {
  if (auto may = MayChange(actor, id); !may) return errors::Fail(may.error());
  auto pool = db_.Pool();
  if (!pool) return errors::Fail(DatabaseError(pool.error()));
  // Only an error is tested here, not whether a row changed: cancelling a job that has already
  // ended succeeds and returns it as it is.
  if (auto done = CancelJob(**pool, id); !done) return errors::Fail(DatabaseError(done.error()));
  return Get(id);
}

errors::Result<Job> TranslationJobs::Retry(const Actor& actor, uint64_t id) const {
  if (auto may = MayChange(actor, id); !may) return errors::Fail(may.error());
  // The job and its failed items change together or not at all. Another active job for the same
  // shop and language surfaces as ErrJobAlreadyRunning.
  if (auto done = db_.Transact([&](sql::Tx& tx) { return RequeueFailed(tx, id); }); !done) {
    if (errors::Is(done.error(), re::ErrJobAlreadyRunning)) return errors::Fail(done.error());
    return errors::Fail(DatabaseError(done.error()));
  }
  return Get(id);
}

}  // namespace translationJobs
