#pragma once
// The JSON form of a product's texts: all fifteen members in table order, the ids as numbers and
// every text present, empty or not.

#include <boost/json/fwd.hpp>
#include <boost/json/value.hpp>

#include "app/model/product_description.hpp"

namespace view {

boost::json::value ToJSON(const model::ProductDescription& pd);

}  // namespace view
