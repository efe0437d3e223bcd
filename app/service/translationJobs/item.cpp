#include "app/service/translationJobs/item.hpp"

#include "app/service/productDescriptionService/translated_fields.hpp"
#include "app/service/textProvenance/textProvenance.hpp"
#include "app/service/translationJobs/call.hpp"
#include "app/service/translationJobs/retry.hpp"
#include "app/service/translationJobs/rows.hpp"
#include "app/service/translationService/translationService.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/log/log.hpp"

namespace translationJobs {
namespace {

namespace pds = productDescriptionService;
using std::chrono::milliseconds;

constexpr milliseconds kCheckEvery{500};

PairQuery QueryOf(const Claim& claim) {
  return {claim.job.shopID, claim.job.fromLangID, claim.job.toLangID};
}

void Failed(const ItemContext& ctx, const Claim& claim, const errors::Error& err) {
  const std::string reason = ReasonOf(err);
  switch (Classify(err)) {
    case Outcome::kFail: (void)FailItem(ctx.pool, claim, reason); break;
    case Outcome::kRetry:
      (void)ReleaseItem(
          ctx.pool, claim,
          Backoff(claim.attempts + 1, ctx.options.retry_delay, ctx.options.retry_max, ctx.unit()),
          true, ctx.options.attempts, reason);
      break;
    case Outcome::kPause:
      (void)ReleaseItem(ctx.pool, claim, milliseconds(0), false, 0, reason);
      (void)PauseJob(ctx.pool, claim.job.id, "daily_cap");
      break;
    case Outcome::kWait:
      // The minute's budget is spent: the item goes on once the next minute starts.
      (void)ReleaseItem(ctx.pool, claim, std::chrono::seconds(translationService::BudgetWait(err)),
                        false, 0, reason);
      break;
  }
}

// The item's end, the product's texts and their provenance in one transaction: all or none. The
// fields are chosen again under the row's lock: in "empty" mode a field that someone filled since
// the job read it keeps that text, in "outdated" mode one that a person edited meanwhile. The
// body may run again after a conflict, so it copies the texts instead of moving them.
errors::Status Write(const ItemContext& ctx, const Claim& claim,
                     const model::ProductDescription& source, const FieldsResult& translated) {
  return ctx.pool.Transact([&](sql::Tx& tx) -> errors::Status {
    auto target = LockTarget(tx, QueryOf(claim), claim.productID);
    if (!target) return errors::Fail(target.error());
    auto chosen = JobFields(tx, QueryOf(claim), claim.productID, *target, claim.job.write);
    if (!chosen) return errors::Fail(chosen.error());
    std::map<std::string, std::string> texts;
    std::vector<textProvenance::Written> written;
    for (const std::string& field : *chosen) {
      auto it = translated.texts.find(field);
      if (it == translated.texts.end()) continue;
      const pds::TranslatedField* f = pds::FindTranslatedField(field);
      written.push_back({.field = field,
                         .origin = textProvenance::kJob,
                         .jobID = claim.job.id,
                         .userID = 0,
                         .sourceLangID = claim.job.fromLangID,
                         .sourceText = f != nullptr ? source.*f->member : std::string(),
                         .text = it->second});
      texts.emplace(field, it->second);
    }
    auto finished = FinishItem(tx, claim, texts.empty() ? "skipped" : "done",
                               translated.charactersSent, translated.charactersFromMemory);
    if (!finished) return errors::Fail(finished.error());
    if (!*finished) return {};  // the claim was lost: another holder writes it, or nobody
    if (texts.empty()) return {};
    if (auto saved = ctx.translator->Save(tx, claim.productID, claim.job.shopID,
                                          claim.job.fromLangID, claim.job.toLangID, texts);
        !saved) {
      return saved;
    }
    return textProvenance::Record(tx, {claim.productID, claim.job.shopID, claim.job.toLangID},
                                  written);
  });
}

errors::Status Skip(const ItemContext& ctx, const Claim& claim) {
  return ctx.pool.Transact([&](sql::Tx& tx) -> errors::Status {
    auto finished = FinishItem(tx, claim, "skipped", 0, 0);
    if (!finished) return errors::Fail(finished.error());
    return {};
  });
}

void Translate(const ItemContext& ctx, const Claim& claim) {
  auto pairs = ReadPairs(ctx.pool, QueryOf(claim), std::span(&claim.productID, 1));
  if (!pairs) return Failed(ctx, claim, pairs.error());
  if (pairs->empty()) return Failed(ctx, claim, responseErrors::ErrProductNotFound);
  const ProductPair& pair = pairs->front();
  auto chosen = JobFields(ctx.pool, QueryOf(claim), claim.productID, pair.target, claim.job.write);
  if (!chosen) return Failed(ctx, claim, chosen.error());
  const std::vector<std::string> fields = std::move(*chosen);
  if (fields.empty()) {
    if (auto skipped = Skip(ctx, claim); !skipped) Failed(ctx, claim, skipped.error());
    return;
  }

  // A cancelled job, or the process stopping, abandons its calls in flight. A paused one lets
  // them finish: their characters are already reserved and paid for.
  const uint64_t jobID = claim.job.id;
  CallOutcome call =
      CallUntil([translator = ctx.translator, source = pair.source, fields,
                 to = claim.job.toLangID] { return translator->Translate(source, fields, to); },
                ctx.options.call_timeout, kCheckEvery,
                [&] {
                  if (ctx.stopping()) return false;
                  auto state = JobState(ctx.pool, jobID);
                  return !state || *state != "cancelled";
                },
                ctx.calls);
  if (call.gave_up == GaveUp::kStopped) {
    (void)ReleaseItem(ctx.pool, claim, milliseconds(0), false, 0, "");
    return;
  }
  if (call.gave_up == GaveUp::kTimedOut) return Failed(ctx, claim, ErrCallTimedOut);
  if (!*call.result) return Failed(ctx, claim, call.result->error());
  const uint64_t sent = (*call.result)->charactersSent;
  if (auto written = Write(ctx, claim, pair.source, **call.result); !written) {
    // A retry takes the texts from the memory; what this call sent still counts.
    if (sent > 0) (void)AddSent(ctx.pool, claim, sent);
    Failed(ctx, claim, written.error());
  }
}

}  // namespace

std::string ReasonOf(const errors::Error& err) {
  const responseErrors::CatalogueEntry* entry = responseErrors::Match(err);
  if (entry != nullptr && err.Args().empty()) return "key:" + std::string(entry->key);
  if (errors::Is(err, ErrCallTimedOut)) return "key:translation_jobs.call_timed_out";
  return err.What();
}

void RunItem(const ItemContext& ctx, const Claim& claim) {
  // The job row is written only at its first claim, and idle workers finish the job (see the
  // worker), so that the workers of a running job never queue up on its row.
  if (claim.job.state == "queued") (void)MarkRunning(ctx.pool, claim.job.id);
  Translate(ctx, claim);
}

}  // namespace translationJobs
