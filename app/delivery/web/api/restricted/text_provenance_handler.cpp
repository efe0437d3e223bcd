// The product description group's routes of where each text came from, what is out of date and
// what is reviewed.

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "app/delivery/web/api/restricted/product_description_handler.hpp"
#include "app/delivery/web/api/restricted/product_search_handler.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "app/utils/locals/locals.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "app/view/datetime.hpp"

namespace restricted {
namespace {

namespace tp = textProvenance;
using responseErrors::SendError;

// Without a limit NeedingAttention asks for 50 entries; a limit above 200 is refused, not cut down
// to 200.
constexpr uint64_t kDefaultLimit = 50;
constexpr uint64_t kMaxLimit = 200;

// An absent value becomes JSON null, so its member stays in the answer. Both branches build a
// boost::json::value because the conditional operator needs one common type, which a T and nullptr
// need not have.
template <class T>
boost::json::value Opt(const std::optional<T>& v) {
  return v ? boost::json::value(*v) : boost::json::value(nullptr);
}

boost::json::value OptTime(const std::optional<model::DateTime>& t) {
  return t ? boost::json::value(view::FormatDateTime(*t)) : boost::json::value(nullptr);
}

// Missing is tested first, so a field with both flags set is reported as missing, not as out of
// date. The views point at string literals and so do not depend on f.
std::string_view StateOf(const tp::FieldState& f) {
  if (f.missing) return "missing";
  return f.outOfDate ? "out_of_date" : "up_to_date";
}

// An empty origin goes out as null, like the empty optionals, so a client has one test for a value
// that is not there and can count on the same members for each field.
boost::json::object FieldJSON(const tp::FieldState& f) {
  return {{"field", f.field},
          {"state", StateOf(f)},
          {"origin", f.origin.empty() ? boost::json::value(nullptr) : boost::json::value(f.origin)},
          {"machine_unreviewed", f.MachineUnreviewed()},
          {"edited_outside", f.edited},
          {"job_id", Opt(f.jobID)},
          {"written_by", Opt(f.writtenBy)},
          {"written_at", OptTime(f.writtenAt)},
          {"source_lang_id", Opt(f.sourceLangID)},
          {"reviewed_by", Opt(f.reviewedBy)},
          {"reviewed_at", OptTime(f.reviewedAt)}};
}

boost::json::object MarksJSON(const std::vector<tp::Marks>& marks) {
  boost::json::array items;
  for (const tp::Marks& m : marks) {
    items.push_back(boost::json::object{{"id_product", m.productID},
                                        {"id_lang", m.langID},
                                        {"missing", m.missing},
                                        {"up_to_date", m.upToDate},
                                        {"out_of_date", m.outOfDate},
                                        {"unreviewed", m.unreviewed}});
  }
  // The count is read before the move: a braced list is evaluated from left to right, so
  // items.size() inside it would look at an array already emptied.
  const size_t n = items.size();
  return {{"items", std::move(items)}, {"count", n}};
}

// The ids of a list parameter; nullopt when one is not an id.
std::optional<std::vector<uint64_t>> IDList(const http::Ctx& c, std::string_view name) {
  // One bad part refuses the whole list rather than being skipped. Repeated ids are kept.
  std::vector<uint64_t> out;
  for (const std::string& part : SplitList(c.Query(name))) {
    const std::optional<uint64_t> id = ParseID(part);
    if (!id) return std::nullopt;
    out.push_back(*id);
  }
  return out;
}

// The body's optional "fields": names of fields; nullopt when malformed. An empty body is none.
std::optional<std::vector<std::string>> FieldList(const http::Ctx& c) {
  std::vector<std::string> out;
  // An empty body has to be answered before Bind, whose failure counts as malformed. No body, no
  // "fields" member and an empty array give the same empty list, so the service cannot tell them
  // apart.
  if (c.Body().empty()) return out;
  auto body = c.Bind();
  if (!body) return std::nullopt;
  const boost::json::value* fields = body->if_contains("fields");
  if (fields == nullptr) return out;
  if (!fields->is_array()) return std::nullopt;
  for (const boost::json::value& f : fields->get_array()) {
    if (!f.is_string()) return std::nullopt;
    out.emplace_back(f.get_string());
  }
  return out;
}

}  // namespace

http::Result ProductDescriptionHandler::TextProvenance(http::Ctx& c) const {
  const auto ids = QueryIDs(c, kRowParams);
  if (!ids) return SendError(c, responseErrors::ErrBadAttribute);
  // The row's three ids are passed by position, in the order of kRowParams, so changing that order
  // would change which argument each one becomes.
  auto fields = srv_->TextProvenance((*ids)[0], (*ids)[1], (*ids)[2]);
  if (!fields) return SendError(c, fields.error());
  boost::json::array items;
  for (const tp::FieldState& f : *fields) items.push_back(FieldJSON(f));
  return c.JSON(boost::json::object{{"items", std::move(items)}});
}

http::Result ProductDescriptionHandler::TextMarks(http::Ctx& c) const {
  const std::optional<uint64_t> shop = ParseID(c.Query("productShopID"));
  if (!shop) return SendError(c, responseErrors::ErrBadAttribute);
  const auto products = IDList(c, "productIDs");
  if (!products) return SendError(c, responseErrors::ErrBadAttribute);
  auto marks = srv_->TextMarks(*shop, *products);
  if (!marks) return SendError(c, marks.error());
  return c.JSON(MarksJSON(*marks));
}

http::Result ProductDescriptionHandler::NeedingAttention(http::Ctx& c) const {
  const std::optional<uint64_t> shop = ParseID(c.Query("productShopID"));
  const std::optional<uint64_t> lang = ParseID(c.Query("productLangID"));
  const std::optional<uint64_t> after = Count(c, "after", 0, UINT64_MAX);
  const std::optional<uint64_t> limit = Count(c, "limit", kDefaultLimit, kMaxLimit);
  // Count lets 0 through, so a limit of 0 is refused here, while limit=201 has already come back
  // as nullopt. The four parameters share one error, which does not say which of them was bad.
  if (!shop || !lang || !after || !limit || *limit == 0) {
    return SendError(c, responseErrors::ErrBadAttribute);
  }
  auto marks = srv_->NeedingAttention(*shop, *lang, *after, *limit);
  if (!marks) return SendError(c, marks.error());
  return c.JSON(MarksJSON(*marks));
}

// The account comes from locals, not from the request's parameters, and is checked before them.
// The row is named in the query, the reviewed fields in the body.
http::Result ProductDescriptionHandler::MarkReviewed(http::Ctx& c) const {
  const std::optional<uint64_t> userID = locals::UserID(c);
  if (!userID) return SendError(c, responseErrors::ErrInvalidBody);
  const auto ids = QueryIDs(c, kRowParams);
  if (!ids) return SendError(c, responseErrors::ErrBadAttribute);
  const auto fields = FieldList(c);
  if (!fields) return SendError(c, responseErrors::ErrInvalidBody);
  auto marked = srv_->MarkReviewed(*userID, (*ids)[0], (*ids)[1], (*ids)[2], *fields);
  if (!marked) return SendError(c, marked.error());
  return c.JSON(boost::json::object{{"message", i18n::T_(c, "product_description.marked_reviewed")},
                                    {"marked", *marked}});
}

}  // namespace restricted
