/*
 * Serves the product texts of the restricted group. A request passes from query ids through
 * QueryIDs and ParseID to the service, and the result goes out through view::ToJSON. A save also
 * reads the previewed fields from the query and its texts from the body, and all of these are
 * checked before the service is called, so a malformed request writes nothing. ParseID and
 * SplitList are declared in the header for use by other handlers.
 */
#include "app/delivery/web/api/restricted/product_description_handler.hpp"

#include <array>
#include <charconv>
#include <map>
#include <string>

#include "app/service/productDescriptionService/offload.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "app/utils/locals/locals.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "app/view/product_description.hpp"
#include "lib/utf8/utf8.hpp"

namespace restricted {
namespace {

using responseErrors::SendError;

// The order is the order of the service's arguments: index 2 is the source language and index 3
// the target, so swapping the names would reverse the translation.
constexpr std::array<std::string_view, 4> kTranslateParams{"productID", "productShopID",
                                                           "productFromLangID", "productToLangID"};

// The save's previewed fields: previewedFields (names separated by commas) and
// previewedFromLangID, the language they were translated from; none when absent, nullopt when
// malformed.
std::optional<productDescriptionService::Previewed> PreviewedOf(const http::Ctx& c) {
  productDescriptionService::Previewed p;
  const std::string names = c.Query("previewedFields");
  // Without field names the language parameter is not even looked at, so a stray or malformed
  // previewedFromLangID does no harm then.
  if (names.empty()) return p;
  const std::optional<uint64_t> from = ParseID(c.Query("previewedFromLangID"));
  if (!from) return std::nullopt;
  p.fromLangID = *from;
  p.fields = SplitList(names);
  return p;
}

// A body object whose members are all UTF-8 texts; nullopt otherwise. JSON is UTF-8 by its
// parser; form fields arrive as raw bytes, which the database would refuse only after the save's
// row has been created.
std::optional<std::map<std::string, std::string>> TextMap(const boost::json::object& body) {
  std::map<std::string, std::string> out;
  for (const auto& member : body) {
    // One member that is a number, null or an object refuses the whole body, so a save is never
    // carried out with part of its fields.
    if (!member.value().is_string()) return std::nullopt;
    const std::string_view key = member.key();
    const std::string_view value = member.value().get_string();
    if (!utf8::Valid(key) || !utf8::Valid(value)) return std::nullopt;
    out.insert_or_assign(std::string(key), std::string(value));
  }
  return out;
}

// The save's body decoded (nullopt when it does not bind), on the CPU pool when it is large;
// the pool's error when its queue is full.
errors::Result<std::optional<std::map<std::string, std::string>>> BindTextMap(const http::Ctx& c) {
  // Two layers come back: the outer error means that the work could not be run, the inner nullopt
  // that it ran and the body was unusable. Callers must test them in that order. Bind is called
  // inside the lambda so that the parsing of a large body is moved to the pool too, not just the
  // checks after it.
  return productDescriptionService::OnCpuWhenLarge(
      c.Body().size(), [&]() -> std::optional<std::map<std::string, std::string>> {
        auto body = c.Bind();
        if (!body) return std::nullopt;
        return TextMap(*body);
      });
}

}  // namespace

// Empty parts in the middle are kept and one after a final comma is not: "a,,b" gives "a", "" and
// "b", while "a," gives only "a". Parts are not trimmed, so a space after a comma stays in the
// name.
std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    out.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

std::optional<uint64_t> ParseID(std::string_view text) {
  // std::from_chars accepts a minus sign but no plus, so the plus is removed by hand. The test
  // below then refuses a lone "+" and also "+-5", which would otherwise be read as -5.
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both conditions are needed: ec catches text without digits and values beyond 64 signed bits,
  // and the end check catches trailing characters such as the "a" in "12a". A negative value
  // passes and wraps in the cast, so "-1" becomes 18446744073709551615; callers that need a count
  // must check the range themselves.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return static_cast<uint64_t>(value);
}

void ProductDescriptionHandlerRoutes(http::Router& group,
                                     const ProductDescriptionHandler& handler) {
  const auto bound = http::BindMethods(handler);
  group.Get("/get-product-description", bound(&ProductDescriptionHandler::GetProductDescription));
  group.Post("/save-product-description",
             bound(&ProductDescriptionHandler::SaveProductDescription));
  group.Get("/translate-product-description",
            bound(&ProductDescriptionHandler::TranslateProductDescription));
  group.Get("/text-provenance", bound(&ProductDescriptionHandler::TextProvenance));
  group.Get("/text-marks", bound(&ProductDescriptionHandler::TextMarks));
  group.Get("/needing-attention", bound(&ProductDescriptionHandler::NeedingAttention));
  group.Post("/mark-reviewed", bound(&ProductDescriptionHandler::MarkReviewed));
}

http::Result ProductDescriptionHandler::GetProductDescription(http::Ctx& c) const {
  const std::optional<uint64_t> userID = locals::UserID(c);
  if (!userID) return SendError(c, responseErrors::ErrInvalidBody);
  // The array follows kRowParams: product, shop, language. The service takes them by position, and
  // all three have the same type, so the compiler would not notice a mix-up.
  const auto ids = QueryIDs(c, kRowParams);
  if (!ids) return SendError(c, responseErrors::ErrBadAttribute);
  auto pd = srv_->GetProductDescription(*userID, (*ids)[0], (*ids)[1], (*ids)[2]);
  if (!pd) return SendError(c, pd.error());
  return c.JSON(view::ToJSON(*pd));
}

http::Result ProductDescriptionHandler::SaveProductDescription(http::Ctx& c) const {
  const std::optional<uint64_t> userID = locals::UserID(c);
  if (!userID) return SendError(c, responseErrors::ErrInvalidBody);
  const auto ids = QueryIDs(c, kRowParams);
  if (!ids) return SendError(c, responseErrors::ErrBadAttribute);
  const auto previewed = PreviewedOf(c);
  if (!previewed) return SendError(c, responseErrors::ErrBadAttribute);
  const auto updates = BindTextMap(c);
  // The outer error is answered as it is, so a full queue is not reported as a bad body. Only
  // after both tests may the double dereference in the call below reach the map.
  if (!updates) return SendError(c, updates.error());
  if (!*updates) return SendError(c, responseErrors::ErrInvalidBody);
  if (auto saved = srv_->SaveProductDescription(*userID, (*ids)[0], (*ids)[1], (*ids)[2], **updates,
                                                *previewed);
      !saved) {
    return SendError(c, saved.error());
  }
  return c.JSON(boost::json::object{
      {"message", i18n::T_(c, "product_description.successfully_updated_fields")}});
}

http::Result ProductDescriptionHandler::TranslateProductDescription(http::Ctx& c) const {
  const auto ids = QueryIDs(c, kTranslateParams);
  if (!ids) return SendError(c, responseErrors::ErrBadAttribute);
  // The account's hour budget counts what it sends (the restricted group always names one).
  const uint64_t userID = locals::UserID(c).value_or(0);
  auto pd = srv_->TranslateProductDescription(userID, (*ids)[0], (*ids)[1], (*ids)[2], (*ids)[3]);
  if (!pd) return SendError(c, pd.error());
  return c.JSON(view::ToJSON(*pd));
}

}  // namespace restricted
