/*
 * Clears the translation memory of one target language and records who did it. Clear takes the
 * account from the session, then the language id from the body, and lets the translation service
 * delete the entries and call back for the audit row. Only a successful clearing is logged and
 * answered with the number removed.
 */
#include "app/delivery/web/api/restricted/translation_memory_handler.hpp"

#include <boost/json/serialize.hpp>
#include <string>

#include "app/delivery/web/api/restricted/admin_params.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "app/utils/locals/locals.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/log/log.hpp"

namespace restricted {

namespace re = responseErrors;

void TranslationMemoryHandlerRoutes(http::Router& group, const TranslationMemoryHandler& handler) {
  const auto bound = http::BindMethods(handler);
  group.Post("/translation-memory/clear", bound(&TranslationMemoryHandler::Clear));
}

http::Result TranslationMemoryHandler::Clear(http::Ctx& c) const {
  const model::UserSession* user = locals::User(c);
  if (user == nullptr) return re::SendError(c, re::ErrNotAuthenticated);
  auto lang = BodyID(c, "langID");
  if (!lang) return re::SendError(c, lang.error());
  const adminService::Actor actor{user->UserID, user->Email};
  // The callback gets the transaction and the number of entries removed: with 120 removed, the
  // audit row holds 120 before and 0 after. It captures locals by reference, so it must not be
  // kept beyond this call.
  auto deleted = srv_->ClearMemory(*lang, [&](sql::Querier& tx, uint64_t removed) {
    return adminService::WriteAudit(
        tx, actor, std::nullopt, adminService::kClearTranslationMemory,
        boost::json::serialize(boost::json::object{{"langID", *lang}, {"entries", removed}}),
        boost::json::serialize(boost::json::object{{"langID", *lang}, {"entries", 0}}));
  });
  if (!deleted) return re::SendError(c, deleted.error());
  logging::Print("Translation memory of language " + std::to_string(*lang) +
                 " cleared by account " + std::to_string(user->UserID) + ": " +
                 std::to_string(*deleted) + " entries");
  return c.JSON(boost::json::object{{"message", i18n::T_(c, "admin.translation_memory_cleared")},
                                    {"deleted", *deleted}});
}

}  // namespace restricted
