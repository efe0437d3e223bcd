/*
 * Prepares values for HTML output: characters with a meaning in markup become references, and
 * links with an unlisted scheme become a fixed inert address. Writer::Link checks the link before
 * escaping it, so the check sees the value as given.
 */
#include "lib/html/html.hpp"

#include <array>
#include <cctype>

namespace html {
namespace {

std::string_view Reference(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '\'': return "&#39;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&#34;";
    default: return {};
  }
}

void AppendEscaped(std::string& out, std::string_view value) {
  for (char c : value) {
    std::string_view ref = Reference(c);
    if (ref.empty()) {
      out.push_back(c);
    } else {
      out.append(ref);
    }
  }
}

// Only a is lowered, so b must already be lower-case, as the entries of kAllowedSchemes are.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

constexpr std::array<std::string_view, 6> kAllowedSchemes = {"http", "https", "mailto",
                                                             "tel",  "ftp",   "ftps"};

}  // namespace

std::string_view SanitizeURL(std::string_view value) {
  size_t colon = value.find(':');
  if (colon == std::string_view::npos) return value;
  std::string_view scheme = value.substr(0, colon);
  // A slash before the colon makes it part of a path: "/docs/a:b" passes unchanged.
  if (scheme.find('/') != std::string_view::npos) return value;
  for (std::string_view allowed : kAllowedSchemes) {
    if (EqualsIgnoreCase(scheme, allowed)) return value;
  }
  return kInvalidURL;
}

void Writer::Text(std::string_view value) { AppendEscaped(buf_, value); }

}  // namespace html
