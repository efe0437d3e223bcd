/*
 * Serves the product search and the shop list. Parameters are parsed with the same ParseID as the
 * product description endpoints, and Count adds defaults and upper bounds for the paging. The
 * service is called only when every parameter is good, and its rows are then copied into an object
 * with items and count.
 */
#include "app/delivery/web/api/restricted/product_search_handler.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "app/delivery/web/api/restricted/product_description_handler.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/utf8/utf8.hpp"

namespace restricted {
namespace {

using responseErrors::SendError;

constexpr uint64_t kDefaultLimit = 20;
constexpr uint64_t kMaxLimit = 100;

}  // namespace

// An optional count parameter: its default when absent or empty, else a signed decimal as for the
// ids, refused when negative or above max.
std::optional<uint64_t> Count(const http::Ctx& c, std::string_view name, uint64_t def,
                              uint64_t max) {
  const std::string text = c.Query(name);
  if (text.empty()) return def;
  const std::optional<uint64_t> n = ParseID(text);
  // ParseID turns a negative number into a huge unsigned one, so "-1" arrives as
  // 18446744073709551615. The comparison with the int64_t maximum is what refuses it for offset,
  // whose own max is too large to do so. For limit, 100 passes and 101 is refused.
  if (!n || *n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) || *n > max) {
    return std::nullopt;
  }
  return n;
}

void ProductSearchHandlerRoutes(http::Router& group, const ProductSearchHandler& handler) {
  const auto bound = http::BindMethods(handler);
  group.Get("/search", bound(&ProductSearchHandler::SearchProducts));
  group.Get("/shops", bound(&ProductSearchHandler::GetShops));
}

http::Result ProductSearchHandler::SearchProducts(http::Ctx& c) const {
  // In order; the first bad parameter decides.
  const std::optional<uint64_t> shop = ParseID(c.Query("productShopID"));
  if (!shop) return SendError(c, responseErrors::ErrBadAttribute);
  const std::optional<uint64_t> lang = ParseID(c.Query("productLangID"));
  if (!lang) return SendError(c, responseErrors::ErrBadAttribute);
  const std::string q = c.Query("q");
  // An absent q is empty text, which is valid and goes on to the service; only broken UTF-8 is
  // refused here.
  if (!utf8::Valid(q)) return SendError(c, responseErrors::ErrBadAttribute);
  const std::optional<uint64_t> limit = Count(c, "limit", kDefaultLimit, kMaxLimit);
  if (!limit) return SendError(c, responseErrors::ErrBadAttribute);
  const std::optional<uint64_t> offset =
      Count(c, "offset", 0, std::numeric_limits<uint64_t>::max());
  if (!offset) return SendError(c, responseErrors::ErrBadAttribute);

  auto found = srv_->SearchProducts(*shop, *lang, q, *limit, *offset);
  if (!found) return SendError(c, found.error());
  boost::json::array items;
  // Reserving up front avoids moving the array again while it grows.
  items.reserve(found->Items.size());
  for (const auto& p : found->Items) {
    boost::json::array langs(p.LangIDs.begin(), p.LangIDs.end());
    items.push_back(boost::json::object{
        {"id_product", p.ProductID}, {"name", p.Name}, {"langs", std::move(langs)}});
  }
  // Here count comes from the service and may differ from the number of items on this page.
  return c.JSON(boost::json::object{{"items", std::move(items)}, {"count", found->Count}});
}

http::Result ProductSearchHandler::GetShops(http::Ctx& c) const {
  auto shops = srv_->ListShops();
  if (!shops) return SendError(c, shops.error());
  boost::json::array items;
  items.reserve(shops->size());
  for (const auto& s : *shops) {
    items.push_back(boost::json::object{{"id_shop", s.ShopID}, {"name", s.Name}});
  }
  // The shop list has no paging, so count is simply its length, taken before items is moved away.
  const size_t count = items.size();
  return c.JSON(boost::json::object{{"items", std::move(items)}, {"count", count}});
}

}  // namespace restricted
