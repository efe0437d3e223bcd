#pragma once
// The success envelope of the JSON endpoints: {"message", "items", "count"}, each member written
// only when it is set (message: when not empty).

#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/utils/i18n/i18n.hpp"
#include "lib/http/http.hpp"

namespace response {

// Message keys of the envelope; like every key without a point they live in component "be".
using ResponseMessage = std::string_view;
inline constexpr ResponseMessage kMessageOk = "message_ok";
inline constexpr ResponseMessage kMessageNok = "message_nok";

template <class T>
struct Response {
  std::string Message;
  std::optional<T> Items;
  std::optional<int64_t> Count;
};

// Sets the reply status and returns the envelope; the caller writes it with Send.
template <class T>
Response<T> Make(http::Ctx& c, int status, std::optional<T> items, std::optional<int64_t> count,
                 std::string message) {
  c.Status(status);
  return Response<T>{std::move(message), std::move(items), count};
}

// An optional that always holds the value, so a zero count or an empty list is still written.
template <class T>
std::optional<T> GetNil(T value) {
  return std::optional<T>(std::move(value));
}

// The catalogue has a direct writer; everything else goes through Boost.JSON's value_from.
inline void AppendItemsJSON(std::string& out, const i18n::TranslationResponse& items) {
  i18n::AppendJSON(out, items);
}
template <class T>
void AppendItemsJSON(std::string& out, const T& items) {
  out += boost::json::serialize(boost::json::value_from(items));
}

// Writes `{` and the message member (when not empty); returns whether a member was written.
bool AppendEnvelopeStart(std::string& out, std::string_view message);
// Writes the count member (when set) and the closing brace.
void AppendEnvelopeEnd(std::string& out, bool had_member, const std::optional<int64_t>& count);

template <class T>
std::string ToJSON(const Response<T>& r) {
  std::string out;
  bool had_member = AppendEnvelopeStart(out, r.Message);
  if (r.Items) {
    if (had_member) out.push_back(',');
    out += "\"items\":";
    AppendItemsJSON(out, *r.Items);
    had_member = true;
  }
  AppendEnvelopeEnd(out, had_member, r.Count);
  return out;
}

// Writes the envelope as the JSON body, keeping the status set by Make.
template <class T>
http::Result Send(http::Ctx& c, const Response<T>& r) {
  return c.SendJSON(ToJSON(r));
}

}  // namespace response
