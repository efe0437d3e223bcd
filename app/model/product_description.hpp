#pragma once
// A row of the shop's table ps_product_lang: one product's texts in one shop and language. The
// three ids are the primary key; a NULL text column reads as the empty text.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace model {

struct ProductDescription {
  uint64_t ProductID = 0;
  uint64_t ShopID = 0;
  uint64_t LangID = 0;
  std::string Description;
  std::string DescriptionShort;
  std::string LinkRewrite;
  std::string MetaDescription;
  std::string MetaKeywords;
  std::string MetaTitle;
  std::string Name;
  std::string AvailableNow;
  std::string AvailableLater;
  std::string DeliveryInStock;
  std::string DeliveryOutStock;
  std::string Usage;

  friend bool operator==(const ProductDescription&, const ProductDescription&) = default;
};

// A text column with its field; the column name is also the JSON member and the form name.
struct ProductTextColumn {
  std::string_view column;
  std::string ProductDescription::*field;
};

// The twelve text columns in table order, after the three ids.
inline constexpr std::array<ProductTextColumn, 12> kProductTextColumns{{
    {"description", &ProductDescription::Description},
    {"description_short", &ProductDescription::DescriptionShort},
    {"link_rewrite", &ProductDescription::LinkRewrite},
    {"meta_description", &ProductDescription::MetaDescription},
    {"meta_keywords", &ProductDescription::MetaKeywords},
    {"meta_title", &ProductDescription::MetaTitle},
    {"name", &ProductDescription::Name},
    {"available_now", &ProductDescription::AvailableNow},
    {"available_later", &ProductDescription::AvailableLater},
    {"delivery_in_stock", &ProductDescription::DeliveryInStock},
    {"delivery_out_stock", &ProductDescription::DeliveryOutStock},
    {"usage", &ProductDescription::Usage},
}};

// The columns a save may change, in their fixed order.
inline constexpr std::array<std::string_view, 8> kUpdatableProductFields{
    "description", "description_short", "meta_description", "meta_title",
    "name",        "available_now",     "available_later",  "usage"};

// The columns whose texts are XHTML mark-up; the others are plain text.
inline constexpr std::array<std::string_view, 3> kXHTMLProductFields{"description",
                                                                     "description_short", "usage"};

}  // namespace model
