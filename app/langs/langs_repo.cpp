/*
 * Builds the SELECT statements for languages and translations and turns their rows into model and
 * view objects. One column list feeds every statement, and ReadLanguage picks the values by
 * position, so the list and that function must change together. Single-language reads go through
 * FirstLanguage and list reads through Languages, while translations arrive with their language,
 * scope and component from one joined query. Each statement text is built on first use and then
 * kept; values are bound to placeholders rather than written into it.
 */
#include "app/langs/langs_repo.hpp"

#include <fmt/format.h>

#include <array>

namespace langs {
namespace {

// Every column of norvo_language, in the order ReadLanguage reads them.
constexpr std::array<std::string_view, 13> kLanguageColumns = {
    "id",         "created_at", "updated_at",  "deleted_at",        "name",
    "iso_code",   "lang_code",  "date_format", "date_format_short", "rtl",
    "is_default", "active",     "flag"};

// `table` is a prefix with its dot: "l." gives l.`id`, l.`created_at` and so on, and an empty one
// gives the bare column names.
std::string ColumnList(std::string_view table) {
  std::string out;
  for (std::string_view column : kLanguageColumns) {
    if (!out.empty()) out += ", ";
    out += fmt::format("{}`{}`", table, column);
  }
  return out;
}

// `where` goes into the text as it stands and may carry ORDER BY and LIMIT as well, so callers
// pass fixed text and bind values through `?`.
std::string SelectLanguage(std::string_view where) {
  return fmt::format("SELECT {} FROM `norvo_language` WHERE {}", ColumnList(""), where);
}

// The language columns come from a LEFT JOIN, so a deleted language leaves them null.
const std::string& SelectTranslations() {
  // Nine columns stand before the language list, so its `id` lands at index 9, where
  // GetAllTranslations starts ReadLanguage; a column added in front moves that index. The
  // `deleted_at` test belongs in the ON clause: in a WHERE it would drop the translations of
  // deleted languages instead of returning them without a language.
  static const std::string statement = fmt::format(
      "SELECT t.`lang_id`, t.`scope_id`, t.`component_id`, t.`key`, t.`data`, "
      "s.`id`, s.`name`, c.`id`, c.`name`, {} FROM `norvo_translations` t"
      " LEFT JOIN `norvo_language` l ON l.`id` = t.`lang_id` AND l.`deleted_at` IS NULL"
      " LEFT JOIN `norvo_scopes` s ON s.`id` = t.`scope_id`"
      " LEFT JOIN `norvo_components` c ON c.`id` = t.`component_id`",
      ColumnList("l."));
  return statement;
}

// The lowest id among the non-deleted languages: what an empty condition selects.
const std::string& SelectFirstLanguage() {
  static const std::string statement = SelectLanguage("`deleted_at` IS NULL ORDER BY `id` LIMIT 1");
  return statement;
}

// The language from the columns at `first`.
model::Language ReadLanguage(const sql::Row& row, size_t first) {
  model::Language lang;
  // Returning here leaves a default Language and keeps the reads below away from columns that are
  // null for the same reason.
  if (row[first].IsNull()) return lang;  // no such (non-deleted) language
  lang.ID = row[first].Uint64();
  lang.CreatedAt = row[first + 1].TimeValue();
  lang.UpdatedAt = row[first + 2].OptTime();
  lang.DeletedAt = row[first + 3].OptTime();
  lang.Name = row[first + 4].Text();
  lang.ISOCode = row[first + 5].Text();
  lang.LangCode = row[first + 6].Text();
  lang.DateFormat = row[first + 7].Text();
  lang.DateFormatShort = row[first + 8].Text();
  lang.RTL = row[first + 9].Bool();
  lang.IsDefault = row[first + 10].Bool();
  lang.Active = row[first + 11].Bool();
  lang.Flag = row[first + 12].Text();
  return lang;
}

errors::Result<view::Language> FirstLanguage(const db::Database& db, const std::string& statement,
                                             const std::vector<sql::Value>& args) {
  auto row = db.QueryRow(statement, args);
  if (!row) return errors::Fail(row.error());
  // SelectLanguage puts nothing before the language columns, so they start at 0.
  return view::Language{ReadLanguage(*row, 0)};
}

errors::Result<std::vector<view::Language>> Languages(const db::Database& db,
                                                      const std::string& statement,
                                                      const std::vector<sql::Value>& args) {
  auto rows = db.Query(statement, args);
  if (!rows) return errors::Fail(rows.error());
  std::vector<view::Language> out;
  out.reserve(rows->size());
  for (const sql::Row& row : *rows) out.push_back(view::Language{ReadLanguage(row, 0)});
  return out;
}

}  // namespace

errors::Result<std::vector<view::Language>> LangsRepo::GetActive() const {
  static const std::string statement = SelectLanguage("`active` = ? AND `deleted_at` IS NULL");
  return Languages(db_, statement, {true});
}

errors::Result<std::vector<view::Language>> LangsRepo::GetAll() const {
  static const std::string statement = SelectLanguage("`deleted_at` IS NULL ORDER BY `id`");
  return Languages(db_, statement, {});
}

errors::Result<std::vector<model::Translation>> LangsRepo::GetAllTranslations() const {
  auto rows = db_.Query(SelectTranslations());
  if (!rows) return errors::Fail(rows.error());
  std::vector<model::Translation> out;
  out.reserve(rows->size());
  for (const sql::Row& row : *rows) {
    model::Translation t;
    // The three ids come from the translation row itself, so LangID stays filled even when the
    // language is deleted and `t.Language` is left at its defaults.
    t.LangID = row[0].Uint64();
    t.ScopeID = row[1].Uint64();
    t.ComponentID = row[2].Uint64();
    t.Key = row[3].Text();
    // A null text stays distinct from an empty one.
    t.Data = row[4].OptText();
    t.Scope = {row[5].Uint64(), row[6].Text()};
    t.Component = {row[7].Uint64(), row[8].Text()};
    t.Language = ReadLanguage(row, 9);
    out.push_back(std::move(t));
  }
  return out;
}

errors::Result<view::Language> LangsRepo::GetDefault() const {
  static const std::string statement =
      SelectLanguage("`is_default` = ? AND `deleted_at` IS NULL ORDER BY `id` LIMIT 1");
  return FirstLanguage(db_, statement, {true});
}

errors::Result<view::Language> LangsRepo::GetByISOCode(std::string_view code) const {
  // An empty code is no condition at all: the lowest id wins.
  static const std::string by_code =
      SelectLanguage("`iso_code` = ? AND `deleted_at` IS NULL ORDER BY `id` LIMIT 1");
  if (code.empty()) return FirstLanguage(db_, SelectFirstLanguage(), {});
  return FirstLanguage(db_, by_code, {code});
}

errors::Result<view::Language> LangsRepo::GetById(uint64_t id) const {
  // The id 0 is no condition at all: the lowest id wins.
  static const std::string by_id =
      SelectLanguage("`id` = ? AND `deleted_at` IS NULL ORDER BY `id` LIMIT 1");
  // With live languages 3 and 5, the id 0 gives language 3, while the id 4 matches no row and
  // fails.
  if (id == 0) return FirstLanguage(db_, SelectFirstLanguage(), {});
  return FirstLanguage(db_, by_id, {id});
}

}  // namespace langs
