#pragma once
// The built-in catalogue's text for a message key, which a service whose database has the
// language answers with: tests name the message by key and stay right when a text is reworded.

#include <stdexcept>
#include <string>
#include <string_view>

#include "app/catalogue/catalogue.hpp"

namespace e2e {

inline std::string Shipped(std::string_view iso, std::string_view message_key) {
  const size_t point = message_key.find('.');
  const std::string_view component =
      point == std::string_view::npos ? "be" : message_key.substr(0, point);
  const std::string_view key =
      point == std::string_view::npos ? message_key : message_key.substr(point + 1);
  for (const auto& t : catalogue::Shipped()) {
    if (t.iso == iso && t.scope == "Backend" && t.component == component && t.key == key) {
      return t.text;
    }
  }
  throw std::logic_error("no shipped text for " + std::string(message_key));
}

}  // namespace e2e
