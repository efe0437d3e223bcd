#pragma once
// The administrator's endpoint of the translation memory on /api/v1/restricted/admin: clearing
// what it holds for one target language. JSON bodies only, as the other administration actions.

#include <memory>

#include "app/service/translationService/translationService.hpp"
#include "lib/http/http.hpp"

namespace restricted {

class TranslationMemoryHandler {
 public:
  explicit TranslationMemoryHandler(
      std::shared_ptr<const translationService::TranslationService> srv)
      : srv_(std::move(srv)) {}

  // Body {"langID": n}: 200 {"message", "deleted": n}.
  http::Result Clear(http::Ctx& c) const;

 private:
  std::shared_ptr<const translationService::TranslationService> srv_;
};

// POST translation-memory/clear.
void TranslationMemoryHandlerRoutes(http::Router& group, const TranslationMemoryHandler& handler);

}  // namespace restricted
