#pragma once
// Where each product text came from (norvo_text_provenance): one row per product, shop, language
// and field, written in the transaction that writes the text. A machine-written row keeps the
// SHA-256 of the source text it was translated from, so that an edit of the source shows the
// translation out of date; a row whose text hash no longer matches the field was edited by the
// shop outside the service and counts as a person's edit.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/model/datetime.hpp"
#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace textProvenance {

inline constexpr std::string_view kPerson = "person";
inline constexpr std::string_view kMachine = "machine";  // a previewed translation saved
inline constexpr std::string_view kJob = "job";

struct Key {
  uint64_t productID = 0;
  uint64_t shopID = 0;
  uint64_t langID = 0;
};

// One field as written. A machine or job write names the source language and text it came
// from; a person's write of the text that is already there only marks it reviewed.
struct Written {
  std::string field;
  std::string_view origin = kPerson;
  uint64_t jobID = 0;
  uint64_t userID = 0;
  uint64_t sourceLangID = 0;
  std::string sourceText;
  std::string text;
};

// Writes the rows of these fields inside the caller's transaction.
errors::Status Record(sql::Querier& tx, const Key& key, std::span<const Written> writes);

// One field's state now.
struct FieldState {
  std::string field;
  bool missing = false;    // the target text is empty
  bool outOfDate = false;  // its source text changed since it was translated
  std::string origin;      // person, machine, job, or empty when nothing is recorded
  bool edited = false;     // changed outside the service since it was recorded
  bool reviewed = false;   // a machine text read by a person (true for a person's text)
  std::optional<uint64_t> jobID, writtenBy, sourceLangID, reviewedBy;
  std::optional<model::DateTime> writtenAt, reviewedAt;
  bool MachineUnreviewed() const { return (origin == kMachine || origin == kJob) && !reviewed; }
};

// The eight updatable fields of the product text in the service's order (all missing when there
// is no row).
errors::Result<std::vector<FieldState>> Fields(sql::Querier& db, const Key& key);

// Per product and language: how many of the eight fields are in each state.
struct Marks {
  uint64_t productID = 0;
  uint64_t langID = 0;
  unsigned missing = 0, upToDate = 0, outOfDate = 0, unreviewed = 0;
};
// For the listed products of the shop, every language that has a text row or provenance for
// them (a language without either is missing everywhere), by product and language id.
errors::Result<std::vector<Marks>> MarksOf(sql::Querier& db, uint64_t shopID,
                                           std::span<const uint64_t> productIDs);
// The products of the shop with a text out of date or machine-written and unreviewed in the
// language, after `after`, up to `limit`, by id, with their marks.
errors::Result<std::vector<Marks>> NeedingAttention(sql::Querier& db, uint64_t shopID,
                                                    uint64_t langID, uint64_t after,
                                                    uint64_t limit);

// Marks the named machine-written fields (all of them when `fields` is empty) reviewed by the
// user, in one statement; the number marked.
errors::Result<uint64_t> MarkReviewed(sql::Querier& db, const Key& key, uint64_t userID,
                                      std::span<const std::string> fields);

// The fields a job in write mode "outdated" writes: out of date against the job's source
// language and, unless includeEdited, not edited by a person since the machine wrote them.
std::vector<std::string> OutdatedFields(const std::vector<FieldState>& fields, uint64_t fromLangID,
                                        bool includeEdited);

}  // namespace textProvenance
