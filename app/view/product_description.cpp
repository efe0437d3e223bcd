/*
 * Writes the three ids, then one member per entry of kProductTextColumns, so that table decides
 * which texts appear and in what order.
 */
#include "app/view/product_description.hpp"

#include <boost/json/object.hpp>

namespace view {

boost::json::value ToJSON(const model::ProductDescription& pd) {
  boost::json::object o;
  o.reserve(3 + model::kProductTextColumns.size());
  o["id_product"] = pd.ProductID;
  o["id_shop"] = pd.ShopID;
  o["id_lang"] = pd.LangID;
  for (const model::ProductTextColumn& c : model::kProductTextColumns) o[c.column] = pd.*c.field;
  return o;
}

}  // namespace view
