#include "app/service/textProvenance/textProvenance.hpp"
#include "lib/crypto/crypto.hpp"

namespace textProvenance {
namespace {

// A machine write replaces the row and leaves it unreviewed.
constexpr std::string_view kMachineRow = "(?, ?, ?, ?, ?, ?, ?, NOW(6), ?, ?, ?, NULL, NULL)";
constexpr std::string_view kMachineUpdate =
    "`origin` = VALUES(`origin`), `job_id` = VALUES(`job_id`), "
    "`written_by` = VALUES(`written_by`), `written_at` = VALUES(`written_at`), "
    "`source_lang_id` = VALUES(`source_lang_id`), `source_hash` = VALUES(`source_hash`), "
    "`text_hash` = VALUES(`text_hash`), `reviewed_by` = NULL, `reviewed_at` = NULL";

// A person's write is reviewed by its writer. The same text as recorded keeps who wrote it (the
// editor saves every field, and saving what the machine wrote is reading it); another text is
// the person's own. The source it was translated from stays, so that an edited translation
// still shows when its source changes. The assignments run in order and `text_hash` last: the
// conditions read the recorded hash.
constexpr std::string_view kPersonRow =
    "(?, ?, ?, ?, 'person', NULL, ?, NOW(6), NULL, NULL, ?, ?, NOW(6))";
constexpr std::string_view kPersonUpdate =
    "`origin` = IF(`text_hash` = VALUES(`text_hash`), `origin`, 'person'), "
    "`job_id` = IF(`text_hash` = VALUES(`text_hash`), `job_id`, NULL), "
    "`written_by` = IF(`text_hash` = VALUES(`text_hash`), `written_by`, VALUES(`written_by`)), "
    "`written_at` = IF(`text_hash` = VALUES(`text_hash`), `written_at`, VALUES(`written_at`)), "
    "`reviewed_by` = VALUES(`reviewed_by`), `reviewed_at` = VALUES(`reviewed_at`), "
    "`text_hash` = VALUES(`text_hash`)";

sql::Value UserOrNull(uint64_t id) { return id == 0 ? sql::Value() : sql::Value(id); }

// The rows of one kind in one statement: a job's eight fields cost one round trip.
struct Batch {
  std::string rows;
  std::vector<sql::Value> args;

  errors::Status Exec(sql::Querier& tx, std::string_view update) const {
    if (rows.empty()) return {};
    auto done = tx.Exec(
        "INSERT INTO `norvo_text_provenance` (`id_shop`, `id_lang`, `id_product`, `field`, "
        "`origin`, `job_id`, `written_by`, `written_at`, `source_lang_id`, `source_hash`, "
        "`text_hash`, `reviewed_by`, `reviewed_at`) VALUES " +
            rows + " ON DUPLICATE KEY UPDATE " + std::string(update),
        args);
    if (!done) return errors::Fail(done.error());
    return {};
  }
};

}  // namespace

errors::Status Record(sql::Querier& tx, const Key& key, std::span<const Written> writes) {
  Batch machine, person;
  for (const Written& w : writes) {
    const bool byPerson = w.origin == kPerson;
    Batch& b = byPerson ? person : machine;
    if (!b.rows.empty()) b.rows += ", ";
    b.rows += byPerson ? kPersonRow : kMachineRow;
    b.args.insert(b.args.end(), {key.shopID, key.langID, key.productID, w.field});
    const std::string text_hash = crypto::Sha256Hex(w.text);
    if (byPerson) {
      b.args.insert(b.args.end(), {UserOrNull(w.userID), text_hash, UserOrNull(w.userID)});
    } else {
      b.args.insert(
          b.args.end(),
          {std::string(w.origin), w.jobID == 0 ? sql::Value() : sql::Value(w.jobID),
           UserOrNull(w.userID), w.sourceLangID, crypto::Sha256Hex(w.sourceText), text_hash});
    }
  }
  if (auto done = machine.Exec(tx, kMachineUpdate); !done) return done;
  return person.Exec(tx, kPersonUpdate);
}

}  // namespace textProvenance
