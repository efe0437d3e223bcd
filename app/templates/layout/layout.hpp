#pragma once
// The document frame shared by every e-mail: doctype, head with the style sheet, body.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lib/html/html.hpp"

namespace layout {

// A piece of mark-up that writes itself into a writer; components nest by taking these.
using Component = std::function<void(html::Writer&)>;

// One message to render: the language of all its translated texts, what it shows, and the
// footer's year and shop name.
template <class D>
struct EmailLayout {
  uint64_t LangID = 0;
  D Data;
  int Year = 0;
  std::string Shop;
};

// The whole document around child, with title (escaped) in the head.
void Base(html::Writer& w, std::string_view title, const Component& child);

}  // namespace layout
