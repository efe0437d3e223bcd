/*
 * Answers planned fields from the translation memory and writes new replies to it. PlanFromMemory
 * loads the shop's terms, plans the fields and passes the plan to FromMemory, which looks up the
 * hashes and rebuilds each entry found against the current source. Remember goes the other way,
 * storing reply parts under the hashes of their planned fields. Larger texts are handed to
 * OnCpuWhenLarge with their size in bytes.
 */
#include "app/service/productDescriptionService/offload.hpp"
#include "app/service/productDescriptionService/rebuild.hpp"
#include "app/service/translationService/state.hpp"
#include "lib/log/log.hpp"

namespace translationService {

namespace pds = productDescriptionService;

errors::Result<std::map<std::string_view, std::string>> TranslationService::State::FromMemory(
    const model::ProductDescription& source, const std::vector<PlannedField>& plan,
    const model::Language& target) const {
  std::vector<std::string> hashes;
  size_t bytes = 0;
  for (const PlannedField& p : plan) {
    // Two fields with the same cleaned text have the same hash, so one entry can serve both; each
    // is still rebuilt on its own below.
    hashes.push_back(p.hash);
    bytes += p.cleaned.size();
  }
  auto entries = memory.Lookup(source.LangID, target.ID, hashes);
  if (!entries) return errors::Fail(entries.error());
  std::map<std::string_view, std::string> out;
  if (entries->empty()) return out;
  // An entry is only as good as its rebuild against this source: one that fails the structural
  // check is passed over and the field is sent.
  auto rebuilt = pds::OnCpuWhenLarge(bytes, [&] {
    for (const PlannedField& p : plan) {
      auto entry = entries->find(p.hash);
      if (entry == entries->end()) continue;
      std::optional<std::string> text = ResolvePlanned(source, p, entry->second);
      // The key is a view of the field's name, not of anything in the plan, so the map outlives a
      // moved plan.
      if (text) out.emplace(p.field->name, std::move(*text));
    }
    // The value carries nothing, as the results go into `out`; only a failure to run the work is
    // checked.
    return true;
  });
  if (!rebuilt) return errors::Fail(rebuilt.error());
  return out;
}

errors::Result<TranslationService::State::FromMemoryOnly> TranslationService::State::PlanFromMemory(
    const model::ProductDescription& source, std::span<const std::string> fields,
    const model::Language& target) const {
  // Needed before planning, because the terms shape the text that is hashed.
  auto listed = terms.List(source.ShopID, source.LangID, target.ID);
  if (!listed) return errors::Fail(listed.error());
  auto planned = pds::OnCpuWhenLarge(pds::TranslatedTextBytes(source),
                                     [&] { return Plan(source, fields, *listed); });
  // Two layers of result: the outer one fails when the work could not be run, the inner one when
  // Plan refused the fields.
  if (!planned) return errors::Fail(planned.error());
  if (!*planned) return errors::Fail(planned->error());
  FromMemoryOnly out{.plan = std::move(**planned), .remembered = {}};
  auto remembered = FromMemory(source, out.plan, target);
  if (!remembered) return errors::Fail(remembered.error());
  out.remembered = std::move(*remembered);
  return out;
}

void TranslationService::State::Remember(
    const model::ProductDescription& source, const model::Language& target,
    const std::vector<std::pair<const PlannedField*, std::string>>& parts) const {
  std::vector<std::pair<std::string, std::string>> entries;
  entries.reserve(parts.size());
  // Parts are stored as the reply gave them, placeholder elements included; FromMemory puts the
  // terms back at each use.
  for (const auto& [p, part] : parts) entries.emplace_back(p->hash, part);
  if (auto stored = memory.Store(source.LangID, target.ID, entries); !stored) {
    logging::Error("translation memory: " + stored.error().What());
  }
}

}  // namespace translationService
