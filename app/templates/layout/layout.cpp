/*
 * Writes the HTML document around a message: head with title and style sheet, then a body filled
 * by the given component. The output is produced strictly in order, so the component writes its
 * part between the opening and closing body tags. The sheet is embedded in each message and styles
 * the class names that the message parts use.
 */
#include "app/templates/layout/layout.hpp"

namespace layout {
namespace {

// The only line breaks of a message are inside this sheet.
constexpr std::string_view kStyleSheet = R"(
body {
  font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Oxygen, Ubuntu, sans-serif;
  line-height: 1.6;
  color: #333333;
  margin: 0;
  padding: 0;
  background-color: #f4f4f4;
}
.container {
  max-width: 600px;
  margin: 0 auto;
  padding: 20px;
}
.email-wrapper {
  background-color: #ffffff;
  border-radius: 8px;
  border: 2px solid #dddddd;
  overflow: hidden;
}
.email-header {
  background-color: #4A90E2;
  color: #ffffff;
  padding: 30px;
  text-align: center;
}
.email-header h1 {
  margin: 0;
  font-size: 24px;
  font-weight: 600;
}
.email-body {
  padding: 30px;
}
.email-body p {
  margin: 0 0 16px 0;
}
.button {
  display: inline-block;
  background-color: #4A90E2;
  color: #ffffff;
  padding: 14px 28px;
  text-decoration: none;
  border-radius: 6px;
  font-weight: 500;
  margin: 20px 0;
}
.email-footer {
  background-color: #f8f8f8;
  padding: 20px 30px;
  text-align: center;
  font-size: 12px;
  color: #666666;
}
.link-container {
  word-break: break-all;
  font-size: 12px;
  color: #666666;
  background-color: #f8f8f8;
  padding: 10px;
  border-radius: 4px;
  margin: 10px 0;
}
)";

void head(html::Writer& w, std::string_view title) {
  w.Raw("<head><meta charset=\"utf-8\">");
  w.Raw("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">");
  w.Raw("<title>");
  w.Text(title);
  w.Raw("</title><style>");
  // Raw is needed here: escaping would change the quotes around the font name, and character
  // references are not decoded inside a style element.
  w.Raw(kStyleSheet);
  w.Raw("</style></head>");
}

}  // namespace

void Base(html::Writer& w, std::string_view title, const Component& child) {
  w.Raw("<!doctype html><html>");
  head(w, title);
  // Repeats the sheet's margin, padding and background inline, so they still apply in mail readers
  // that drop the style element.
  w.Raw("<body style=\"margin:0;padding:0;background:#f4f4f4;\">");
  // An empty Component would throw std::bad_function_call here, with half of the document already
  // written.
  child(w);
  w.Raw("</body></html>");
}

}  // namespace layout
