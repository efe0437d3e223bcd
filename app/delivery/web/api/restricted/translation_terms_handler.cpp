/*
 * Lists and replaces the terms of one shop, source language and target language. A replacement is
 * read and checked completely before the store is called, so a single bad entry leaves the stored
 * list as it was. The store then calls back with its transaction to add the audit row. TermsOf and
 * Listed mirror each other: a term without a translation of its own is stored with itself as the
 * translation and listed with null.
 */
#include "app/delivery/web/api/restricted/translation_terms_handler.hpp"

#include <boost/json/serialize.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/delivery/web/api/restricted/admin_params.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "app/utils/locals/locals.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/http/text.hpp"
#include "lib/utf8/utf8.hpp"

namespace restricted {

namespace re = responseErrors;
namespace ts = translationService;

namespace {

struct Pair {
  uint64_t shop = 0;
  uint64_t source = 0;
  uint64_t target = 0;
};

// A positive id in a JSON body member.
std::optional<uint64_t> MemberID(const boost::json::object& body, std::string_view name) {
  const boost::json::value* v = body.if_contains(name);
  if (v == nullptr) return std::nullopt;
  if (v->is_uint64() && v->get_uint64() > 0) return v->get_uint64();
  if (v->is_int64() && v->get_int64() > 0) return static_cast<uint64_t>(v->get_int64());
  return std::nullopt;
}

// The limit counts characters, not bytes, so 255 two-byte letters (510 bytes) are accepted; an
// empty text or invalid UTF-8 is not.
bool UsableText(std::string_view s) {
  const size_t n = utf8::Length(s);
  return utf8::Valid(s) && n > 0 && n <= 255;
}

// The list of a body: each term once, with a usable text and translation (or null).
std::optional<std::vector<ts::Term>> TermsOf(const boost::json::value* list) {
  // An empty array is valid and yields an empty list, unlike a missing member, so removing all
  // terms has to be asked for explicitly.
  if (list == nullptr || !list->is_array() || list->as_array().size() > kMaxTerms) {
    return std::nullopt;
  }
  std::vector<ts::Term> out;
  std::set<std::string, std::less<>> seen;
  for (const boost::json::value& item : list->as_array()) {
    const boost::json::object* o = item.if_object();
    if (o == nullptr || o->size() > 2) return std::nullopt;
    const boost::json::value* term = o->if_contains("term");
    const boost::json::value* tr = o->if_contains("translation");
    // At most two members are allowed, and a second one must be the translation, so {"term": "a",
    // "note": "b"} is refused. A translation of JSON null still gives a non-null tr and passes.
    if (term == nullptr || !term->is_string() || (o->size() == 2 && tr == nullptr)) {
      return std::nullopt;
    }
    std::string t(term->get_string());
    // The set compares exact bytes, so "Foo" and "foo" are two terms, while a second "Foo" refuses
    // the whole list. It stores a copy, which leaves t free to be moved below.
    if (!UsableText(t) || !seen.insert(t).second) return std::nullopt;
    std::string translation = t;
    if (tr != nullptr && !tr->is_null()) {
      if (!tr->is_string() || !UsableText(tr->get_string())) return std::nullopt;
      translation = std::string(tr->get_string());
    }
    out.push_back({std::move(t), std::move(translation)});
  }
  return out;
}

boost::json::array Listed(const std::vector<ts::Term>& terms) {
  boost::json::array out;
  for (const ts::Term& t : terms) {
    boost::json::value tr = nullptr;
    // Equality stands for a term kept as it is, so a client that saved "Foo" with the translation
    // "Foo" gets null back.
    if (t.translation != t.term) tr = boost::json::string(t.translation);
    out.push_back(boost::json::object{{"term", t.term}, {"translation", tr}});
  }
  return out;
}

}  // namespace

void TranslationTermsHandlerRoutes(http::Router& group, const TranslationTermsHandler& handler) {
  const auto bound = http::BindMethods(handler);
  group.Get("/translation-terms", bound(&TranslationTermsHandler::List));
  group.Post("/translation-terms/save", bound(&TranslationTermsHandler::Replace));
}

http::Result TranslationTermsHandler::List(http::Ctx& c) const {
  const auto shop = ParseAccountID(c.Query("shopID"));
  const auto source = ParseAccountID(c.Query("sourceLangID"));
  const auto target = ParseAccountID(c.Query("targetLangID"));
  if (!shop || !source || !target) return re::SendError(c, re::ErrBadAttribute);
  auto terms = store_.List(*shop, *source, *target);
  if (!terms) return re::SendError(c, terms.error());
  return c.JSON(boost::json::object{{"terms", Listed(*terms)}});
}

http::Result TranslationTermsHandler::Replace(http::Ctx& c) const {
  const model::UserSession* user = locals::User(c);
  if (user == nullptr) return re::SendError(c, re::ErrNotAuthenticated);
  if (!http::text::EqualFold(http::text::MediaType(c.Get("Content-Type")), "application/json")) {
    return re::SendError(c, re::ErrJSONRequired);
  }
  auto body = c.Bind();
  if (!body) return re::SendError(c, re::ErrInvalidBody);
  const auto shop = MemberID(*body, "shopID");
  const auto source = MemberID(*body, "sourceLangID");
  const auto target = MemberID(*body, "targetLangID");
  auto terms = TermsOf(body->if_contains("terms"));
  if (!shop || !source || !target || !terms) return re::SendError(c, re::ErrBadAttribute);

  const boost::json::object pair{
      {"shopID", *shop}, {"sourceLangID", *source}, {"targetLangID", *target}};
  const adminService::Actor actor{user->UserID, user->Email};
  // The callback's had is the number of terms in the list before, so replacing 12 terms by 3
  // audits 12 and 3 beside the same ids. It refers to locals of this call and must run before the
  // call ends.
  auto done = store_.Replace(*shop, *source, *target, *terms, [&](sql::Querier& tx, uint64_t had) {
    boost::json::object before = pair;
    before["terms"] = had;
    boost::json::object after = pair;
    after["terms"] = terms->size();
    return adminService::WriteAudit(tx, actor, std::nullopt, adminService::kReplaceTranslationTerms,
                                    boost::json::serialize(before),
                                    boost::json::serialize(after));
  });
  if (!done) return re::SendError(c, done.error());
  return c.JSON(boost::json::object{{"message", i18n::T_(c, "admin.translation_terms_saved")},
                                    {"count", terms->size()}});
}

}  // namespace restricted
