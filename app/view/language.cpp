/*
 * Writes a language as a JSON object; the value_from hook goes through the same function, so
 * single languages and lists come out alike.
 */
#include "app/view/language.hpp"

#include <boost/json/value_from.hpp>

#include "app/view/datetime.hpp"

namespace view {

boost::json::value ToJSON(const Language& lang) {
  boost::json::object o;
  // Thirteen counts every member, both optional dates included, so the object need not grow while
  // it is filled.
  o.reserve(13);
  o["id"] = lang.ID;
  o["created_at"] = FormatDateTime(lang.CreatedAt);
  if (lang.UpdatedAt) o["updated_at"] = FormatDateTime(*lang.UpdatedAt);
  if (lang.DeletedAt) o["deleted_at"] = FormatDateTime(*lang.DeletedAt);
  o["name"] = lang.Name;
  o["iso_code"] = lang.ISOCode;
  o["lang_code"] = lang.LangCode;
  o["date_format"] = lang.DateFormat;
  o["date_format_short"] = lang.DateFormatShort;
  o["rtl"] = lang.RTL;
  o["is_default"] = lang.IsDefault;
  o["active"] = lang.Active;
  o["flag"] = lang.Flag;
  return o;
}

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const Language& lang) {
  out = ToJSON(lang);
}

}  // namespace view
