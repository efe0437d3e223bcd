/*
 * Works out the present state of product texts by comparing the SHA-256 of what the shop holds now
 * with the hashes kept when each text was recorded. Read loads texts and provenance rows into two
 * maps keyed by product and language, StateOf joins them for one field, and Count reduces a
 * language's fields to totals. The public functions differ in which products they load and whether
 * they return field states or totals. OutdatedFields runs no query: it filters states computed
 * earlier.
 */
#include <fmt/format.h>

#include <map>
#include <utility>

#include "app/model/product_description.hpp"
#include "app/service/textProvenance/textProvenance.hpp"
#include "lib/crypto/crypto.hpp"

namespace textProvenance {
namespace {

// One provenance row. The optional members stand for columns that may be NULL, such as the source
// of a text a person wrote from scratch.
struct Recorded {
  std::string origin;
  std::optional<uint64_t> jobID, writtenBy, sourceLangID, reviewedBy;
  std::optional<model::DateTime> writtenAt, reviewedAt;
  std::optional<std::string> sourceHash;
  std::string textHash;
};

// (product, language) -> field -> text; and -> field -> what is recorded.
using Texts = std::map<std::pair<uint64_t, uint64_t>, std::map<std::string, std::string>>;
using Records = std::map<std::pair<uint64_t, uint64_t>, std::map<std::string, Recorded>>;

std::optional<uint64_t> OptID(const sql::Value& v) {
  if (v.IsNull()) return std::nullopt;
  return v.Uint64();
}

// Placeholders(3) gives "?, ?, ?".
std::string Placeholders(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += i == 0 ? "?" : ", ?";
  return out;
}

// Loads the rows of the products in every language, not just the one asked about, because StateOf
// also needs the source language's text to check its hash.
errors::Status Read(sql::Querier& db, uint64_t shopID, std::span<const uint64_t> ids, Texts& texts,
                    Records& records) {
  // An empty list would produce "IN ()", which MySQL rejects as a syntax error.
  if (ids.empty()) return {};
  std::vector<sql::Value> args{shopID};
  for (uint64_t id : ids) args.emplace_back(id);
  std::string columns = "`id_product`, `id_lang`";
  for (std::string_view f : model::kUpdatableProductFields) columns += fmt::format(", `{}`", f);
  auto rows = db.Query(fmt::format("SELECT {} FROM `ps_product_lang` WHERE `id_shop` = ? AND "
                                   "`id_product` IN ({})",
                                   columns, Placeholders(ids.size())),
                       args);
  if (!rows) return errors::Fail(rows.error());
  for (const sql::Row& row : *rows) {
    auto& fields = texts[{row[0].Uint64(), row[1].Uint64()}];
    // Columns 0 and 1 are the ids; the texts follow in the order of the same field list that built
    // the SELECT, so both loops must walk that list alike.
    size_t i = 2;
    for (std::string_view f : model::kUpdatableProductFields) {
      fields.emplace(std::string(f), row[i++].Text());
    }
  }
  auto recorded = db.Query(
      "SELECT `id_product`, `id_lang`, `field`, `origin`, `job_id`, `written_by`, `written_at`, "
      "`source_lang_id`, `source_hash`, `text_hash`, `reviewed_by`, `reviewed_at` FROM "
      "`norvo_text_provenance` WHERE `id_shop` = ? AND `id_product` IN (" +
          Placeholders(ids.size()) + ")",
      args);
  if (!recorded) return errors::Fail(recorded.error());
  for (const sql::Row& row : *recorded) {
    // The indexes follow the SELECT list while the initialisers follow the member order of
    // Recorded, so they do not rise evenly: `written_at` is 6 and `source_lang_id` is 7.
    records[{row[0].Uint64(), row[1].Uint64()}][row[2].Text()] = Recorded{
        .origin = row[3].Text(),
        .jobID = OptID(row[4]),
        .writtenBy = OptID(row[5]),
        .sourceLangID = OptID(row[7]),
        .reviewedBy = OptID(row[10]),
        .writtenAt = row[6].OptTime(),
        .reviewedAt = row[11].OptTime(),
        .sourceHash = row[8].OptText(),
        .textHash = row[9].Text(),
    };
  }
  return {};
}

// Returns null when the product has no row in that language or the field is unknown. The pointer
// refers into `texts` and lasts only as long as that map's entry.
const std::string* TextOf(const Texts& texts, uint64_t product, uint64_t lang,
                          const std::string& field) {
  auto row = texts.find({product, lang});
  if (row == texts.end()) return nullptr;
  auto it = row->second.find(field);
  return it == row->second.end() ? nullptr : &it->second;
}

FieldState StateOf(const Texts& texts, const Records& records, uint64_t product, uint64_t lang,
                   const std::string& field) {
  FieldState s;
  s.field = field;
  const std::string* text = TextOf(texts, product, lang, field);
  s.missing = text == nullptr || text->empty();
  auto row = records.find({product, lang});
  const Recorded* r = nullptr;
  if (row != records.end()) {
    auto it = row->second.find(field);
    if (it != row->second.end()) r = &it->second;
  }
  // Without a record there is nothing to compare: origin stays empty, and Count takes a non-empty
  // text as up to date.
  if (r == nullptr) return s;
  // A row that is gone hashes like an empty text, so a recorded text that was since deleted shows
  // as both missing and edited.
  const std::string current = crypto::Sha256Hex(text == nullptr ? std::string() : *text);
  // Changed outside the service: the shop's own editor, so a person's text of unknown author.
  s.edited = current != r->textHash;
  s.origin = s.edited ? std::string(kPerson) : r->origin;
  s.reviewed = s.origin == kPerson || r->reviewedAt.has_value();
  if (!s.edited) {
    s.jobID = r->jobID;
    s.writtenBy = r->writtenBy;
    s.writtenAt = r->writtenAt;
  }
  // The source language is kept even for an edited text, so that it can still be found out of date
  // and OutdatedFields can match it.
  s.sourceLangID = r->sourceLangID;
  s.reviewedBy = s.edited ? std::nullopt : r->reviewedBy;
  s.reviewedAt = s.edited ? std::nullopt : r->reviewedAt;
  if (r->sourceHash && r->sourceLangID && !s.missing) {
    const std::string* source = TextOf(texts, product, *r->sourceLangID, field);
    s.outOfDate = crypto::Sha256Hex(source == nullptr ? std::string() : *source) != *r->sourceHash;
  }
  return s;
}

std::vector<FieldState> StatesOf(const Texts& texts, const Records& records, uint64_t product,
                                 uint64_t lang) {
  std::vector<FieldState> out;
  out.reserve(model::kUpdatableProductFields.size());
  for (std::string_view f : model::kUpdatableProductFields) {
    out.push_back(StateOf(texts, records, product, lang, std::string(f)));
  }
  return out;
}

// Each field falls into exactly one of missing, outOfDate and upToDate, so these add up to the
// number of fields. Unreviewed overlaps the last two: a job's unread text whose source changed
// counts in both outOfDate and unreviewed.
Marks Count(uint64_t product, uint64_t lang, const std::vector<FieldState>& fields) {
  Marks m{.productID = product, .langID = lang};
  for (const FieldState& f : fields) {
    if (f.missing) {
      ++m.missing;
    } else if (f.outOfDate) {
      ++m.outOfDate;
    } else {
      ++m.upToDate;
    }
    if (!f.missing && f.MachineUnreviewed()) ++m.unreviewed;
  }
  return m;
}

}  // namespace

errors::Result<std::vector<FieldState>> Fields(sql::Querier& db, const Key& key) {
  Texts texts;
  Records records;
  if (auto read = Read(db, key.shopID, std::span(&key.productID, 1), texts, records); !read) {
    return errors::Fail(read.error());
  }
  return StatesOf(texts, records, key.productID, key.langID);
}

errors::Result<std::vector<Marks>> MarksOf(sql::Querier& db, uint64_t shopID,
                                           std::span<const uint64_t> productIDs) {
  Texts texts;
  Records records;
  if (auto read = Read(db, shopID, productIDs, texts, records); !read) {
    return errors::Fail(read.error());
  }
  // The union of both maps' keys: a language with provenance but no text row is still listed, with
  // its fields missing. The map's ordering yields the result by product, then language.
  std::map<std::pair<uint64_t, uint64_t>, bool> seen;
  for (const auto& [k, v] : texts) seen[k] = true;
  for (const auto& [k, v] : records) seen[k] = true;
  std::vector<Marks> out;
  out.reserve(seen.size());
  for (const auto& [k, v] : seen) {
    out.push_back(Count(k.first, k.second, StatesOf(texts, records, k.first, k.second)));
  }
  return out;
}

errors::Result<std::vector<Marks>> NeedingAttention(sql::Querier& db, uint64_t shopID,
                                                    uint64_t langID, uint64_t after,
                                                    uint64_t limit) {
  constexpr uint64_t kBatch = 200;
  std::vector<Marks> out;
  // Every text that can be out of date or unreviewed was translated, so has a source hash.
  for (;;) {
    auto candidates = db.Query(
        "SELECT DISTINCT `id_product` FROM `norvo_text_provenance` WHERE `id_shop` = ? AND "
        "`id_lang` = ? AND `id_product` > ? AND `source_hash` IS NOT NULL ORDER BY `id_product` "
        "LIMIT ?",
        {shopID, langID, after, kBatch});
    if (!candidates) return errors::Fail(candidates.error());
    if (candidates->empty()) return out;
    std::vector<uint64_t> ids;
    for (const sql::Row& row : *candidates) ids.push_back(row[0].Uint64());
    // The next query starts after the last candidate examined, whether or not it qualified. This
    // relies on the ORDER BY.
    after = ids.back();
    Texts texts;
    Records records;
    if (auto read = Read(db, shopID, ids, texts, records); !read) {
      return errors::Fail(read.error());
    }
    for (uint64_t id : ids) {
      Marks m = Count(id, langID, StatesOf(texts, records, id, langID));
      // The query only narrows the candidates; whether a text is out of date shows only once the
      // current texts are hashed. If 3 of 200 candidates qualify and the limit is 20, the loop
      // goes on to the next batch.
      if (m.outOfDate == 0 && m.unreviewed == 0) continue;
      out.push_back(m);
      if (out.size() >= limit) return out;
    }
    // A short batch was the last one. Exactly 200 candidates cost one more query, which ends the
    // loop if it comes back empty.
    if (candidates->size() < kBatch) return out;
  }
}

std::vector<std::string> OutdatedFields(const std::vector<FieldState>& fields, uint64_t fromLangID,
                                        bool includeEdited) {
  std::vector<std::string> out;
  for (const FieldState& f : fields) {
    // A field without a recorded source language has an empty optional here, which never equals an
    // id, so it is skipped.
    if (!f.outOfDate || f.sourceLangID != fromLangID) continue;
    // StateOf reports a text changed outside the service as a person's, so it is left out here too
    // unless includeEdited is set.
    const bool byMachine = f.origin == kMachine || f.origin == kJob;
    if (byMachine || includeEdited) out.push_back(f.field);
  }
  return out;
}

}  // namespace textProvenance
