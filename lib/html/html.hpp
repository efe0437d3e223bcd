#pragma once
// Writing steps of the HTML component renderer: components are functions that write into a
// Writer, which keeps static markup as is, escapes text values and sanitises link values.

#include <string>
#include <string_view>

namespace html {

// The inert address that replaces a link whose scheme is not allowed.
inline constexpr std::string_view kInvalidURL = "about:invalid#unsafe-url";

// The value itself when it has no scheme or an allowed one (http, https, mailto, tel, ftp,
// ftps, any case), else kInvalidURL. Text before a first colon that follows a slash is no scheme.
std::string_view SanitizeURL(std::string_view value);

// An in-memory buffer that components write into.
class Writer {
 public:
  void Raw(std::string_view markup) { buf_.append(markup); }
  void Text(std::string_view value);
  // For values of href: sanitised, then escaped.
  void Link(std::string_view value) { Text(SanitizeURL(value)); }

  const std::string& str() const noexcept { return buf_; }
  std::string Take() noexcept { return std::move(buf_); }

 private:
  std::string buf_;
};

}  // namespace html
