#pragma once
// The form in which a language is returned by the language queries, kept in the request and
// sent to clients.

#include <boost/json/fwd.hpp>
#include <boost/json/value.hpp>

#include "app/model/language.hpp"

namespace view {

// The same fields as the database record (every column of norvo_language, each under its own
// name); what sets it apart is its JSON form below.
struct Language : model::Language {
  friend bool operator==(const Language&, const Language&) = default;
};

// The JSON object: id, created_at, updated_at and deleted_at (each left out when null), name,
// iso_code, lang_code, date_format, date_format_short, rtl, is_default, active, flag.
boost::json::value ToJSON(const Language& lang);

// Lets boost::json::value_from take a Language (for lists of them).
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const Language& lang);

}  // namespace view
