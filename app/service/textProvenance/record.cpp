#include <fmt/format.h>

#include "app/service/textProvenance/textProvenance.hpp"
#include "lib/crypto/crypto.hpp"

namespace textProvenance {
namespace {

// A machine write replaces the row and leaves it unreviewed.
constexpr std::string_view kMachineUpsert =
    "INSERT INTO `norvo_text_provenance` (`id_shop`, `id_lang`, `id_product`, `field`, `origin`, "
    "`job_id`, `written_by`, `written_at`, `source_lang_id`, `source_hash`, `text_hash`, "
    "`reviewed_by`, `reviewed_at`) VALUES (?, ?, ?, ?, ?, ?, ?, NOW(6), ?, ?, ?, NULL, NULL) "
    "ON DUPLICATE KEY UPDATE `origin` = VALUES(`origin`), `job_id` = VALUES(`job_id`), "
    "`written_by` = VALUES(`written_by`), `written_at` = VALUES(`written_at`), "
    "`source_lang_id` = VALUES(`source_lang_id`), `source_hash` = VALUES(`source_hash`), "
    "`text_hash` = VALUES(`text_hash`), `reviewed_by` = NULL, `reviewed_at` = NULL";

// A person's write is reviewed by its writer. The same text as recorded keeps who wrote it (the
// editor saves every field, and saving what the machine wrote is reading it); another text is
// the person's own. The source it was translated from stays, so that an edited translation
// still shows when its source changes. The assignments run in order and `text_hash` last: the
// conditions read the recorded hash.
constexpr std::string_view kPersonUpsert =
    "INSERT INTO `norvo_text_provenance` (`id_shop`, `id_lang`, `id_product`, `field`, `origin`, "
    "`job_id`, `written_by`, `written_at`, `source_lang_id`, `source_hash`, `text_hash`, "
    "`reviewed_by`, `reviewed_at`) VALUES (?, ?, ?, ?, 'person', NULL, ?, NOW(6), NULL, NULL, ?, "
    "?, NOW(6)) ON DUPLICATE KEY UPDATE "
    "`origin` = IF(`text_hash` = VALUES(`text_hash`), `origin`, 'person'), "
    "`job_id` = IF(`text_hash` = VALUES(`text_hash`), `job_id`, NULL), "
    "`written_by` = IF(`text_hash` = VALUES(`text_hash`), `written_by`, VALUES(`written_by`)), "
    "`written_at` = IF(`text_hash` = VALUES(`text_hash`), `written_at`, VALUES(`written_at`)), "
    "`reviewed_by` = VALUES(`reviewed_by`), `reviewed_at` = VALUES(`reviewed_at`), "
    "`text_hash` = VALUES(`text_hash`)";

sql::Value UserOrNull(uint64_t id) { return id == 0 ? sql::Value() : sql::Value(id); }

}  // namespace

errors::Status Record(sql::Querier& tx, const Key& key, std::span<const Written> writes) {
  for (const Written& w : writes) {
    const std::string text_hash = crypto::Sha256Hex(w.text);
    std::vector<sql::Value> args{key.shopID, key.langID, key.productID, w.field};
    errors::Result<sql::ExecResult> done;
    if (w.origin == kPerson) {
      args.insert(args.end(), {UserOrNull(w.userID), text_hash, UserOrNull(w.userID)});
      done = tx.Exec(kPersonUpsert, args);
    } else {
      args.insert(args.end(),
                  {std::string(w.origin), w.jobID == 0 ? sql::Value() : sql::Value(w.jobID),
                   UserOrNull(w.userID), w.sourceLangID, crypto::Sha256Hex(w.sourceText),
                   text_hash});
      done = tx.Exec(kMachineUpsert, args);
    }
    if (!done) return errors::Fail(done.error());
  }
  return {};
}

}  // namespace textProvenance
