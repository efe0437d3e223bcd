/*
 * Walks the languages of the database and compares the stored texts of each with the file's. Run
 * reads a language's rows in one query, finds scope and component ids through two name caches,
 * then sends a text to Insert when its place has no row and to Bring when it has one. Bring
 * decides by hash whether the stored text is still one the service wrote. Record notes the hash
 * once the text is in place, and later runs rely on that note. In memory, names are compared
 * folded to lower case.
 */
#include "app/catalogue/sync.hpp"

#include <fmt/format.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/db/db.hpp"
#include "lib/crypto/crypto.hpp"
#include "lib/log/log.hpp"

namespace catalogue {
namespace {

// Names compare as the tables' case-insensitive collation compares these ASCII names.
std::string Fold(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, which a plain char above 127 may be, hence the step
  // through unsigned char.
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

using Place = std::tuple<uint64_t, uint64_t, std::string>;  // scope id, component id, folded key

// One place of the translation tables.
struct Where {
  uint64_t lang;
  uint64_t scope;
  uint64_t component;
  std::string key;
  // The place's four columns, then `last`.
  std::vector<sql::Value> And(sql::Value last) const {
    // The order matches the placeholders of kInsertText and kRecord; kCorrectText takes its values
    // in another order, so Bring lists them itself.
    return {lang, scope, component, key, std::move(last)};
  }
};

struct Stored {
  std::optional<std::string> data;
  std::optional<std::string> hash;  // what the service recorded there
};

// The update sets the column to itself, so an existing row keeps its text; Insert takes a count of
// 1 as a new row.
constexpr std::string_view kInsertText =
    "INSERT INTO `norvo_translations` (`lang_id`, `scope_id`, `component_id`, `key`, `data`) "
    "VALUES (?, ?, ?, ?, ?) ON DUPLICATE KEY UPDATE `data` = `data`";
// The hash in the condition lets the change apply only while the row still holds the text that was
// read.
constexpr std::string_view kCorrectText =
    "UPDATE `norvo_translations` SET `data` = ? WHERE `lang_id` = ? AND `scope_id` = ? AND "
    "`component_id` = ? AND `key` = ? AND SHA2(`data`, 256) = ?";
constexpr std::string_view kRecord =
    "INSERT INTO `norvo_shipped_texts` (`lang_id`, `scope_id`, `component_id`, `key`, `hash`) "
    "VALUES (?, ?, ?, ?, ?) ON DUPLICATE KEY UPDATE `hash` = VALUES(`hash`)";
// A left join, so a text without a recorded hash still comes back, with NULL as its hash.
constexpr std::string_view kStored =
    "SELECT t.`scope_id`, t.`component_id`, t.`key`, t.`data`, h.`hash` "
    "FROM `norvo_translations` t LEFT JOIN `norvo_shipped_texts` h ON h.`lang_id` = t.`lang_id` "
    "AND h.`scope_id` = t.`scope_id` AND h.`component_id` = t.`component_id` AND h.`key` = t.`key` "
    "WHERE t.`lang_id` = ?";

// The id of the scope or component of this name, creating it when missing. `table` is one of
// the two fixed names.
errors::Result<uint64_t> NameId(sql::Querier& db, std::string_view table, const std::string& name) {
  const std::string select = fmt::format("SELECT `id` FROM `{}` WHERE `name` = ?", table);
  // The second pass reads back the id of the row inserted by the first, or by another instance in
  // the meantime.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto rows = db.Query(select, {name});
    if (!rows) return errors::Fail(rows.error());
    if (!rows->empty()) return (*rows)[0][0].Uint64();
    auto made = db.Exec(
        fmt::format("INSERT INTO `{}` (`name`) VALUES (?) ON DUPLICATE KEY UPDATE `name` = `name`",
                    table),
        {name});
    if (!made) return errors::Fail(made.error());
  }
  return errors::Fail(errors::Errorf("catalogue: {} \"{}\" could not be created", table, name));
}

class Run {
 public:
  Run(sql::Querier& db, std::span<const Text> seed_hashes) : db_(db) {
    for (const Text& h : seed_hashes) seed_[Key(h)] = h.text;
  }

  errors::Result<SyncReport> Texts(std::span<const Text> texts) {
    auto languages = db_.Query(
        "SELECT `id`, `iso_code` FROM `norvo_language` WHERE `deleted_at` IS NULL ORDER BY `id`");
    if (!languages) return errors::Fail(languages.error());
    for (const sql::Row& lang : *languages) {
      const std::string iso = Fold(lang[1].Text());
      std::vector<const Text*> mine;
      for (const Text& t : texts) {
        if (Fold(t.iso) == iso) mine.push_back(&t);
      }
      if (mine.empty()) continue;
      if (auto done = Language(lang[0].Uint64(), mine); !done) return errors::Fail(done.error());
    }
    return report_;
  }

 private:
  static std::string Key(const Text& t) {
    // The line breaks keep the parts apart: without them "ab" + "c" and "a" + "bc" would give the
    // same key.
    return Fold(t.iso) + '\n' + Fold(t.scope) + '\n' + Fold(t.component) + '\n' + Fold(t.key);
  }

  // Scope or component ids by folded name: the whole table read once per run, so a run that
  // finds everything in place costs a few statements.
  struct Names {
    bool read = false;
    std::map<std::string, uint64_t> ids;
  };

  errors::Result<uint64_t> Id(std::string_view table, Names& names, const std::string& name) {
    if (!names.read) {
      auto rows = db_.Query(fmt::format("SELECT `id`, `name` FROM `{}`", table));
      if (!rows) return errors::Fail(rows.error());
      for (const sql::Row& r : *rows) names.ids[Fold(r[1].Text())] = r[0].Uint64();
      names.read = true;
    }
    const std::string folded = Fold(name);
    if (auto it = names.ids.find(folded); it != names.ids.end()) return it->second;
    auto id = NameId(db_, table, name);
    // Remembered, so later texts with the same scope or component need no further query.
    if (id) names.ids[folded] = *id;
    return id;
  }

  errors::Status Language(uint64_t lang_id, const std::vector<const Text*>& texts) {
    auto rows = db_.Query(kStored, {lang_id});
    if (!rows) return errors::Fail(rows.error());
    std::map<Place, Stored> stored;
    for (const sql::Row& r : *rows) {
      stored[{r[0].Uint64(), r[1].Uint64(), Fold(r[2].Text())}] = {r[3].OptText(), r[4].OptText()};
    }
    for (const Text* t : texts) {
      auto scope = Id("norvo_scopes", scopes_, t->scope);
      if (!scope) return errors::Fail(scope.error());
      auto component = Id("norvo_components", components_, t->component);
      if (!component) return errors::Fail(component.error());
      const Where where{lang_id, *scope, *component, t->key};
      auto it = stored.find({*scope, *component, Fold(t->key)});
      auto done = it == stored.end() ? Insert(where, *t) : Bring(where, *t, it->second);
      if (!done) return done;
    }
    return {};
  }

  errors::Status Insert(const Where& where, const Text& t) {
    auto made = db_.Exec(kInsertText, where.And(t.text));
    if (!made) return errors::Fail(made.error());
    // Another instance may have inserted it first; it records it then.
    if (made->rows_affected != 1) return {};
    ++report_.inserted;
    return Record(where, crypto::Sha256Hex(t.text));
  }

  // Example: "Sign in" was shipped and recorded, and the file now says "Log in". A stored "Sign
  // in" is replaced, a stored "Sign in here" is kept, and a stored "Log in" just gets its hash
  // recorded.
  errors::Status Bring(const Where& where, const Text& t, const Stored& s) {
    const std::string want = crypto::Sha256Hex(t.text);
    // An equal text whose record is missing or older is recorded here; otherwise the next change
    // of the file could take it for an operator's edit. This also completes a run that stopped
    // between the update and its record.
    if (s.data == t.text) return s.hash == want ? errors::Status{} : Record(where, want);
    if (!s.data) {
      ++report_.kept;  // emptied on purpose
      return {};
    }
    const std::string have = crypto::Sha256Hex(*s.data);
    std::optional<std::string> shipped = s.hash;
    // The seed hashes count only for a place without a record; a recorded hash wins over them.
    if (!shipped) {
      if (auto seed = seed_.find(Key(t)); seed != seed_.end()) shipped = seed->second;
    }
    // Also true when neither source knows the place: an empty optional differs from any hash, so a
    // text of unknown origin is kept.
    if (shipped != have) {
      ++report_.kept;
      return {};
    }
    auto changed =
        db_.Exec(kCorrectText, {t.text, where.lang, where.scope, where.component, where.key, have});
    if (!changed) return errors::Fail(changed.error());
    if (changed->rows_affected != 1) {
      ++report_.kept;  // edited since it was read
      return {};
    }
    ++report_.updated;
    // The text must change first: were the hash recorded and the update then lost, the old text
    // would no longer match its record and would be kept from then on.
    return Record(where, want);
  }

  errors::Status Record(const Where& where, const std::string& hash) {
    auto recorded = db_.Exec(kRecord, where.And(hash));
    if (!recorded) return errors::Fail(recorded.error());
    return {};
  }

  sql::Querier& db_;
  std::map<std::string, std::string> seed_;
  Names scopes_;
  Names components_;
  SyncReport report_;
};

}  // namespace

errors::Result<SyncReport> Sync(sql::Querier& db, std::span<const Text> texts,
                                std::span<const Text> seed_hashes) {
  return Run(db, seed_hashes).Texts(texts);
}

errors::Status Syncer::operator()() const {
  auto pool = db_.Pool();
  if (!pool) return errors::Fail(pool.error());
  auto report = Sync(**pool, Shipped());
  if (!report) {
    logging::Print("Warning: catalogue texts not brought up to date: " + report.error().What());
    return errors::Fail(report.error());
  }
  // A run that changed nothing prints nothing, even when it kept edited texts.
  if (report->inserted + report->updated > 0) {
    logging::Print(fmt::format("Catalogue texts brought up to date: {} added, {} corrected",
                               report->inserted, report->updated));
  }
  return {};
}

}  // namespace catalogue
