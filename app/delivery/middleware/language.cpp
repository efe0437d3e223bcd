/*
 * Picks the request's language by trying the lang_id query value, the lang_id cookie, the
 * Accept-Language header and the default in turn, and stores the first that resolves. A candidate
 * that is malformed or unknown falls through to the next, so a bad id never refuses a request.
 */
#include "app/delivery/middleware/language.hpp"

#include <cctype>
#include <charconv>

#include "app/utils/locals/locals.hpp"

namespace middleware {
namespace {

std::string_view Trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Stores the language when the lookup found one.
bool TryLanguage(http::Ctx& c, errors::Result<view::Language> lang) {
  if (!lang) return false;
  locals::SetLang(c, std::move(*lang));
  return true;
}

// The query or cookie step: a decimal id other than 0 that names a language.
bool TryID(http::Ctx& c, const langsService::LangService& srv, std::string_view text) {
  const auto id = parseLangID(text);
  if (!id || *id == 0) return false;
  return TryLanguage(c, srv.Languages().ById(*id));
}

bool TryCode(http::Ctx& c, const langsService::LangService& srv, const std::string& code) {
  if (code.empty()) return false;
  return TryLanguage(c, srv.Languages().ByISOCode(code));
}

}  // namespace

std::optional<uint32_t> parseLangID(std::string_view text) {
  // An unsigned parse takes digits only: no sign, no blanks, no base prefix.
  uint32_t id = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // The end check rejects trailing text: "12a" parses as 12 but stops before the "a". Empty text
  // and values above 4294967295 set ec.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

std::string parseAcceptLanguage(std::string_view header) {
  // Only the first entry counts and its weight is dropped: " pl-PL;q=0.8, en" becomes
  // "pl-PL;q=0.8", then "pl-PL", then "pl".
  std::string_view piece = Trim(header.substr(0, header.find(',')));
  if (piece.empty()) return {};
  if (const size_t semi = piece.find(';'); semi != std::string_view::npos) {
    piece = Trim(piece.substr(0, semi));
  }
  piece = piece.substr(0, piece.find('-'));
  std::string out(piece);
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

http::Handler LanguageMiddleware(const langsService::LangService& srv) {
  return [srv](http::Ctx& c) -> http::Result {
    if (!TryID(c, srv, c.Query("lang_id")) && !TryID(c, srv, c.Cookies("lang_id")) &&
        !TryCode(c, srv, parseAcceptLanguage(c.Get("Accept-Language")))) {
      // The result is ignored, so without a default language the request continues with none
      // stored here.
      TryLanguage(c, srv.Languages().Default());
    }
    return c.Next();
  };
}

}  // namespace middleware
