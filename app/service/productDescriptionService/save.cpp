#include "app/db/db.hpp"
#include "app/service/productDescriptionService/productDescriptionService.hpp"
#include "app/service/productDescriptionService/translated_fields.hpp"
#include "app/utils/responseErrors/response_errors.hpp"

namespace productDescriptionService {

errors::Result<std::vector<textProvenance::Written>> ProductDescriptionService::WhoWrote(
    uint64_t userID, uint64_t productID, uint64_t productShopID, uint64_t productLangID,
    const std::map<std::string, std::string>& updates, const Previewed& previewed) const {
  std::vector<std::string> asked;
  for (const std::string& f : previewed.fields) {
    // The translated fields are the updatable ones.
    if (FindTranslatedField(f) == nullptr) return errors::Fail(responseErrors::ErrBadField);
    if (updates.contains(f)) asked.push_back(f);
  }
  std::map<std::string, std::string> machine;  // field -> its source text
  if (!asked.empty()) {
    auto source = GetProductDescription(userID, productID, productShopID, previewed.fromLangID);
    auto target = langs_.GetLanguageById(productLangID);
    // Without a source or a target language nothing can have been translated: a person's text.
    if (source && target) {
      auto remembered = translator_->Remembered(*source, asked, *target);
      if (!remembered && !errors::Is(remembered.error(), responseErrors::ErrInvalidXHTML)) {
        return errors::Fail(remembered.error());
      }
      if (remembered) {
        for (const auto& [field, text] : *remembered) {
          const TranslatedField* f = FindTranslatedField(field);
          if (f != nullptr && updates.at(field) == text)
            machine.emplace(field, (*source).*f->member);
        }
      }
    } else if (!source && !errors::Is(source.error(), responseErrors::ErrProductNotFound)) {
      return errors::Fail(source.error());
    }
  }
  std::vector<textProvenance::Written> out;
  for (const auto& [field, text] : updates) {
    textProvenance::Written w;
    w.field = field;
    w.userID = userID;
    w.text = text;
    if (auto m = machine.find(field); m != machine.end()) {
      w.origin = textProvenance::kMachine;
      w.sourceLangID = previewed.fromLangID;
      w.sourceText = m->second;
    }
    out.push_back(std::move(w));
  }
  return out;
}

errors::Status ProductDescriptionService::SaveProductDescription(
    uint64_t userID, uint64_t productID, uint64_t productShopID, uint64_t productLangID,
    const std::map<std::string, std::string>& updates, const Previewed& previewed) const {
  auto written = WhoWrote(userID, productID, productShopID, productLangID, updates, previewed);
  if (!written) return errors::Fail(written.error());
  const textProvenance::Key key{productID, productShopID, productLangID};
  // A new language row copies from the default language's row; without a default, from none.
  auto fallback = langs_.GetDefaultLanguage();
  const std::optional<uint64_t> from = fallback ? std::optional(fallback->ID) : std::nullopt;
  // The texts and their provenance commit together; the body's own errors come back as they
  // are (its database errors already wrapped), the transaction's (its commit) wrapped here.
  bool bodyFailed = false;
  auto done = db_.Transact([&](sql::Tx& tx) -> errors::Status {
    errors::Status saved =
        SaveProductDescriptionIn(tx, userID, productID, productShopID, productLangID, updates, from);
    if (saved) {
      if (auto recorded = textProvenance::Record(tx, key, *written); !recorded) {
        saved = errors::Fail(db::DatabaseError(recorded.error()));
      }
    }
    bodyFailed = !saved;
    return saved;
  });
  if (!done && !bodyFailed) return errors::Fail(db::DatabaseError(done.error()));
  return done;
}

}  // namespace productDescriptionService
