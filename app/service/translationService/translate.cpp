/*
 * Translates the chosen fields of a product description, sending only what the memory cannot
 * answer. A call plans the fields, takes remembered ones out, reserves budget for the rest, passes
 * the gate, sends one request and splits the reply back into fields. Parts that rebuild are
 * remembered before the outcome is decided. Estimating and reading remembered texts share the
 * planning and lookup but neither reserve nor send anything.
 */
#include <unistd.h>

#include "app/ops/google_calls.hpp"
#include "app/service/productDescriptionService/offload.hpp"
#include "app/service/productDescriptionService/rebuild.hpp"
#include "app/service/translationService/counters.hpp"
#include "app/service/translationService/state.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/log/log.hpp"

namespace translationService {

namespace pds = productDescriptionService;

TranslationService::TranslationService(const db::Database& db,
                                       std::shared_ptr<const gcloud::TranslationClient> client,
                                       std::string projectID, Limits limits)
    : state_(std::make_unique<State>(db, std::move(client), std::move(projectID), limits)) {
  Counters::Get();  // every series from the start, at 0
}

// Defaulted here, where state.hpp has made State a complete type that can be destroyed.
TranslationService::~TranslationService() = default;

// Either every chosen field gets a text or the call fails; there is no partial result. A failure
// after the reply can still leave new entries in the memory, so a later call may have less to
// send.
errors::Result<FieldsResult> TranslationService::TranslateFields(
    const model::ProductDescription& source, std::span<const std::string> fields,
    const model::Language& target, BudgetMode mode, uint64_t accountID) const {
  // Used only to judge how large the CPU work is, for planning here and for rebuilding after the
  // reply.
  const size_t source_bytes = pds::TranslatedTextBytes(source);
  auto terms = state_->terms.List(source.ShopID, source.LangID, target.ID);
  if (!terms) return errors::Fail(terms.error());
  auto planned = pds::OnCpuWhenLarge(source_bytes, [&] { return Plan(source, fields, *terms); });
  if (!planned) return errors::Fail(planned.error());
  if (!*planned) return errors::Fail(planned->error());
  const std::vector<PlannedField>& plan = **planned;

  FieldsResult out;
  auto remembered = state_->FromMemory(source, plan, target);
  if (!remembered) return errors::Fail(remembered.error());
  // Pointers into `plan`, which must stay unchanged until the parts have been remembered.
  std::vector<const PlannedField*> to_send;
  for (const PlannedField& p : plan) {
    auto hit = remembered->find(p.field->name);
    if (hit != remembered->end()) {
      out.texts.emplace(p.field->name, std::move(hit->second));
      out.charactersFromMemory += p.characters;
    } else {
      to_send.push_back(&p);
    }
  }
  // Only the memory's share for now; the sent share is filled in once a reply has arrived, so a
  // failed call is not counted as served.
  Served served{.memory_fields = plan.size() - to_send.size(),
                .memory_characters = out.charactersFromMemory};
  // Answered in full from the memory: no project, budget or gate is needed.
  if (to_send.empty()) {
    Counters::Get().Count(mode, served);
    return out;
  }

  // Nothing can be sent without a project; a refused key is told apart below.
  if (state_->project_id.empty()) return errors::Fail(responseErrors::ErrTranslationNotConfigured);
  for (const PlannedField* p : to_send) out.charactersSent += p->characters;
  // Reserved before the gate, so a request over budget does not wait for a place. From here until
  // the reply, a failure has to give the same number back.
  if (auto reserved = state_->budget.Reserve(out.charactersSent, mode, accountID); !reserved) {
    return errors::Fail(reserved.error());
  }
  // The order of `to_send` matters: the reply is split by the same list, and part i belongs to
  // field i.
  std::string request = RequestText(to_send);

  static const metrics::Calls calls = ops::GoogleCalls("translate");
  // A lambda called on the spot, so that the gate's pass ends with the call and is not held while
  // the reply is rebuilt. Entering comes before the timer, which leaves the wait out of the
  // measured time.
  auto reply = [&] {
    const Gate::Pass pass = state_->gate.Enter();
    return calls.Time([&] {
      return state_->client->TranslateText(
          {.parent = "projects/" + state_->project_id + "/locations/global",
           .target_language_code = target.ISOCode,
           .mime_type = "text/html",
           .contents = {std::move(request)}});
    });
  }();
  if (!reply) {
    logging::Line(STDOUT_FILENO, reply.error().What());
    Counters::Get().CallFailed(reply.error());
    // A refused or failed call is not charged.
    if (auto released = state_->budget.Release(out.charactersSent, accountID); !released) {
      logging::Error("translation budget: " + released.error().What());
    }
    if (errors::Is(reply.error(), gcloud::ErrTokenRefused)) {
      return errors::Fail(responseErrors::ErrTranslationNotConfigured);
    }
    return errors::Fail(reply.error());
  }
  // Answered: its characters are spent, whether or not every field rebuilds.
  served.sent_fields = to_send.size();
  served.sent_characters = out.charactersSent;
  Counters::Get().Count(mode, served);
  // No release on this path or the later ones.
  if (reply->translations.empty()) return errors::Fail(responseErrors::ErrAIBadOutput);
  const std::string& translated = reply->translations.front().translated_text;

  // Every field that rebuilds goes to the memory, even when another one does not.
  struct Resolved {
    std::vector<std::pair<const PlannedField*, std::string>> parts;  // for the memory
    bool complete = true;
  };
  auto resolved = pds::OnCpuWhenLarge(source_bytes + translated.size(), [&] {
    Resolved r;
    std::vector<const pds::TranslatedField*> sent;
    sent.reserve(to_send.size());
    for (const PlannedField* p : to_send) sent.push_back(p->field);
    // The parts are views into the reply's text, which is why those kept for the memory are copied
    // into strings below.
    const std::optional<std::vector<std::string_view>> parts = pds::SplitReply(translated, sent);
    // Without a split no part can be matched to a field, so nothing is remembered.
    if (!parts) {
      r.complete = false;
      return r;
    }
    for (size_t i = 0; i < to_send.size(); ++i) {
      const PlannedField* p = to_send[i];
      std::optional<std::string> text = ResolvePlanned(source, *p, (*parts)[i]);
      if (!text) {
        // Goes on with the other fields. If the second of three fails, the first and third are
        // still remembered, and once stored they need not be sent again for the same text.
        r.complete = false;
        continue;
      }
      out.texts.emplace(p->field->name, std::move(*text));
      // The part as received, not the finished text: a later use may have another source or other
      // translations for the terms.
      r.parts.emplace_back(p, std::string((*parts)[i]));
    }
    return r;
  });
  if (!resolved) return errors::Fail(resolved.error());
  // Before the check for completeness, or the good parts of an incomplete reply would be lost
  // although their characters are spent.
  state_->Remember(source, target, resolved->parts);
  if (!resolved->complete) return errors::Fail(responseErrors::ErrAIBadOutput);
  return out;
}

errors::Result<Estimate> TranslationService::EstimateFields(const model::ProductDescription& source,
                                                            std::span<const std::string> fields,
                                                            const model::Language& target) const {
  auto found = state_->PlanFromMemory(source, fields, target);
  if (!found) return errors::Fail(found.error());
  Estimate out;
  // Each field counts whole on one side. With fields of 120, 80 and 30 characters and only the
  // second remembered, `charactersFromMemory` is 80 and `characters` is 150.
  for (const PlannedField& p : found->plan) {
    (found->remembered.contains(p.field->name) ? out.charactersFromMemory : out.characters) +=
        p.characters;
  }
  return out;
}

// A field missing from the result has no usable entry; that is not an error.
errors::Result<std::map<std::string, std::string>> TranslationService::Remembered(
    const model::ProductDescription& source, std::span<const std::string> fields,
    const model::Language& target) const {
  auto found = state_->PlanFromMemory(source, fields, target);
  if (!found) return errors::Fail(found.error());
  std::map<std::string, std::string> out;
  // The names are copied into strings, so the result does not depend on the views used as keys
  // inside.
  for (auto& [name, text] : found->remembered) out.emplace(std::string(name), std::move(text));
  return out;
}

errors::Result<uint64_t> TranslationService::ClearMemory(uint64_t targetLangID,
                                                         const Memory::AlsoInClear& also) const {
  return state_->memory.Clear(targetLangID, also);
}

errors::Result<uint64_t> TranslationService::CharactersToday() const {
  return state_->budget.Today();
}

uint64_t TranslationService::DailyCap() const { return state_->budget.DailyCap(); }

}  // namespace translationService
