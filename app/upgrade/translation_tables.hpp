#pragma once
// The upgrade steps of the translation's own tables: the translation memory
// (norvo_translation_memory) and the characters sent per minute and day that every instance
// shares (norvo_translation_budget, one row), and each account's characters of the hour for its
// single translations (norvo_translation_account_budget), and the terms kept out of
// the machine's reach (norvo_translation_terms).

#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace upgrade {

errors::Status CreateTranslationMemory(sql::Querier& db);
errors::Status CreateTranslationBudget(sql::Querier& db);
errors::Status CreateTranslationAccountBudget(sql::Querier& db);
errors::Status CreateTranslationTerms(sql::Querier& db);

}  // namespace upgrade
