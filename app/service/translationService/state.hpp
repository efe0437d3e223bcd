#pragma once
// What one TranslationService holds, and the steps of a translation around the call itself.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/service/translationService/budget.hpp"
#include "app/service/translationService/gate.hpp"
#include "app/service/translationService/memory.hpp"
#include "app/service/translationService/plan.hpp"
#include "app/service/translationService/terms_store.hpp"
#include "app/service/translationService/translationService.hpp"

namespace translationService {

struct TranslationService::State {
  State(const db::Database& db, std::shared_ptr<const gcloud::TranslationClient> client,
        std::string projectID, Limits limits)
      : memory(db),
        terms(db),
        budget(db, limits.chars_per_minute, limits.daily_cap, limits.account_chars_per_hour),
        gate(limits.max_in_flight),
        client(std::move(client)),
        project_id(std::move(projectID)) {}

  // Field name -> text, for the planned fields whose memory entry rebuilds against the source.
  errors::Result<std::map<std::string_view, std::string>> FromMemory(
      const model::ProductDescription& source, const std::vector<PlannedField>& plan,
      const model::Language& target) const;
  // The plan of the chosen fields and what the memory gives for them (no call).
  struct FromMemoryOnly {
    std::vector<PlannedField> plan;
    std::map<std::string_view, std::string> remembered;
  };
  errors::Result<FromMemoryOnly> PlanFromMemory(const model::ProductDescription& source,
                                                std::span<const std::string> fields,
                                                const model::Language& target) const;
  // Keeps the parts that rebuilt; a failure is logged, since the translation itself succeeded.
  void Remember(const model::ProductDescription& source, const model::Language& target,
                const std::vector<std::pair<const PlannedField*, std::string>>& parts) const;

  Memory memory;
  TermsStore terms;
  Budget budget;
  mutable Gate gate;
  std::shared_ptr<const gcloud::TranslationClient> client;
  std::string project_id;
};

}  // namespace translationService
