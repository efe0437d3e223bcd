#pragma once
// The administrator's endpoint of the translation memory on /api/v1/restricted/admin: clearing
// what it holds for one target language. JSON bodies only, as the other administration actions.

#include <memory>

#include "app/service/adminService/adminService.hpp"
#include "app/service/translationService/translationService.hpp"
#include "lib/http/http.hpp"

namespace restricted {

class TranslationMemoryHandler {
 public:
  TranslationMemoryHandler(std::shared_ptr<const translationService::TranslationService> srv,
                           std::shared_ptr<const adminService::AdminService> admins)
      : srv_(std::move(srv)), admins_(std::move(admins)) {}

  // Body {"langID": n}: 200 {"message", "deleted": n}. The clearing and its audit row commit
  // together.
  http::Result Clear(http::Ctx& c) const;

 private:
  std::shared_ptr<const translationService::TranslationService> srv_;
  std::shared_ptr<const adminService::AdminService> admins_;
};

// POST translation-memory/clear.
void TranslationMemoryHandlerRoutes(http::Router& group, const TranslationMemoryHandler& handler);

}  // namespace restricted
