#pragma once
// The administrator's endpoints of the terms lists on /api/v1/restricted/admin: the terms of one
// shop and language pair that the machine translation keeps as they are or translates one fixed
// way. JSON bodies only, as the other administration actions.

#include "app/service/adminService/adminService.hpp"
#include "app/service/translationService/terms_store.hpp"
#include "lib/http/http.hpp"

namespace restricted {

// At most this many terms per list, each of 1 to 255 characters, fixed translations too.
inline constexpr size_t kMaxTerms = 500;

class TranslationTermsHandler {
 public:
  explicit TranslationTermsHandler(translationService::TermsStore store)
      : store_(std::move(store)) {}

  // ?shopID=&sourceLangID=&targetLangID=: 200 {"terms": [{"term", "translation"}]}, the
  // translation null for a term kept as it is.
  http::Result List(http::Ctx& c) const;
  // Body {"shopID", "sourceLangID", "targetLangID", "terms": [...]} as List answers: replaces the
  // list, with its audit row, in one transaction; 200 {"message", "count"}.
  http::Result Replace(http::Ctx& c) const;

 private:
  translationService::TermsStore store_;
};

// GET translation-terms, POST translation-terms/save.
void TranslationTermsHandlerRoutes(http::Router& group, const TranslationTermsHandler& handler);

}  // namespace restricted
