// Body binding by content type: JSON objects, URL-encoded forms and multipart forms.

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "lib/http/http.hpp"
#include "lib/http/text.hpp"

namespace http {
namespace {

errors::Result<boost::json::object> BindJSON(std::string_view body) {
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(body, ec);
  if (ec) return errors::Fail(errors::New("invalid JSON body: " + ec.message()));
  if (!v.is_object()) return errors::Fail(errors::New("JSON body is not an object"));
  return std::move(v.as_object());
}

void AddField(boost::json::object& obj, std::string_view name, std::string_view value) {
  // The first of repeated fields wins, as with query parameters.
  if (!obj.contains(name)) obj.emplace(name, value);
}

// Turns "a=1&&b&a=2" into a = "1" and b = "": empty pairs are skipped, a name without "=" gets an
// empty value, and the second a is ignored.
errors::Result<boost::json::object> BindForm(std::string_view body) {
  boost::json::object obj;
  while (!body.empty()) {
    const size_t amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    // Unescaping comes after the split, so an encoded "&" or "=" stays part of its name or value.
    const std::string name = text::Unescape(pair.substr(0, eq), true);
    const std::string value =
        eq == std::string_view::npos ? std::string() : text::Unescape(pair.substr(eq + 1), true);
    AddField(obj, name, value);
  }
  return obj;
}

errors::Result<boost::json::object> BindMultipart(std::string_view content_type,
                                                  std::string_view body) {
  const auto boundary = text::HeaderParam(content_type, "boundary");
  if (!boundary || boundary->empty()) return errors::Fail(errors::New("multipart: no boundary"));
  const std::string delimiter = "--" + *boundary;
  // The line break before a delimiter belongs to the delimiter, so it is left out of the part's
  // content.
  const std::string separator = "\r\n" + delimiter;
  auto malformed = [] { return errors::Fail(errors::New("multipart: malformed body")); };

  // The first delimiter is searched for without a leading line break, since it may open the body.
  size_t pos = body.find(delimiter);
  if (pos == std::string_view::npos) return malformed();
  pos += delimiter.size();
  boost::json::object obj;
  for (;;) {
    // At the top of each pass pos is just past a delimiter. "--" there closes the form and
    // whatever follows is ignored; a line break opens another part. Since pos never exceeds the
    // body's size, substr cannot throw, and near the end it returns a shorter piece that fails
    // both tests.
    if (body.substr(pos, 2) == "--") return obj;
    if (body.substr(pos, 2) != "\r\n") return malformed();
    pos += 2;
    const size_t head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string_view::npos) return malformed();
    std::string_view head = body.substr(pos, head_end - pos);
    const size_t content_start = head_end + 4;
    // The search starts at the content itself, so an empty value is found as a separator right at
    // content_start.
    const size_t content_end = body.find(separator, content_start);
    if (content_end == std::string_view::npos) return malformed();

    std::optional<std::string> name;
    bool is_file = false;
    while (!head.empty()) {
      const size_t eol = head.find("\r\n");
      std::string_view line = head.substr(0, eol);
      head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos ||
          !text::EqualFold(text::Trim(line.substr(0, colon)), "Content-Disposition")) {
        continue;
      }
      std::string_view disposition = line.substr(colon + 1);
      name = text::HeaderParam(disposition, "name");
      // The parameter's presence decides, so a file input sent with an empty filename is still
      // skipped as a file.
      is_file = text::HeaderParam(disposition, "filename").has_value();
    }
    // File uploads are not form fields; nothing in the service takes them.
    if (name && !is_file) {
      AddField(obj, *name, body.substr(content_start, content_end - content_start));
    }
    pos = content_end + separator.size();
  }
}

}  // namespace

// The media type alone picks the parser, but the multipart one also needs the full header for its
// boundary. JSON keeps its value types, whereas both form kinds yield only strings. Other content
// types are answered with 422.
errors::Result<boost::json::object> Ctx::Bind() const {
  const std::string_view content_type = Get("Content-Type");
  const std::string_view media = text::MediaType(content_type);
  if (text::EqualFold(media, "application/json")) return BindJSON(Body());
  if (text::EqualFold(media, "application/x-www-form-urlencoded")) return BindForm(Body());
  if (text::EqualFold(media, "multipart/form-data")) return BindMultipart(content_type, Body());
  return errors::Fail(StatusError(422, std::string(ReasonText(422))));
}

}  // namespace http
