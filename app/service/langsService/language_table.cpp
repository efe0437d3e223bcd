/*
 * Keeps the languages in a vector that is never changed once published, behind an atomic shared
 * pointer. Lookups load the pointer and search without taking the mutex, while Replace sorts a new
 * vector and publishes it under the mutex unless a copy with a later ticket is there. Tickets
 * therefore have to be drawn before the database read they stand for.
 */
#include "app/service/langsService/language_table.hpp"

#include <algorithm>

#include "lib/sql/sql.hpp"

namespace langsService {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

std::string_view TrimTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

// "EN  " equals "en", but " en" does not, since leading blanks count.
bool SameISOCode(std::string_view a, std::string_view b) {
  a = TrimTrailingBlanks(a);
  b = TrimTrailingBlanks(b);
  return std::ranges::equal(a, b, [](char x, char y) { return Lower(x) == Lower(y); });
}

// The first ticket is 1, above the initial in_place_ of 0, so the first copy to arrive is
// accepted.
uint64_t LanguageTable::Ticket() { return tickets_.fetch_add(1) + 1; }

void LanguageTable::Replace(std::vector<view::Language> languages, uint64_t ticket) {
  std::ranges::sort(languages, {}, &view::Language::ID);
  auto rows = std::make_shared<const Rows>(std::move(languages));
  // A copy read now is fresh, whether or not a later one is already in place.
  read_at_.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                 std::memory_order_relaxed);
  std::lock_guard lock(replace_mu_);
  // With ticket 3 in place, a slower read holding ticket 2 is dropped here, though its time
  // already counts for Age.
  if (ticket < in_place_) return;
  in_place_ = ticket;
  rows_.store(std::move(rows));
}

std::optional<std::chrono::nanoseconds> LanguageTable::Age() const {
  const int64_t at = read_at_.load(std::memory_order_relaxed);
  if (at == 0) return std::nullopt;
  return std::chrono::steady_clock::now().time_since_epoch() -
         std::chrono::steady_clock::duration(at);
}

template <class Match>
errors::Result<view::Language> LanguageTable::First(Match match) const {
  // Holding the pointer keeps this vector alive if Replace publishes another during the search.
  // The rows are sorted by id, so the first match has the lowest.
  const std::shared_ptr<const Rows> rows = rows_.load();
  const auto it = std::ranges::find_if(*rows, match);
  if (it == rows->end()) return errors::Fail(sql::ErrRecordNotFound);
  return *it;
}

errors::Result<view::Language> LanguageTable::ById(uint64_t id) const {
  return First([id](const view::Language& l) { return id == 0 || l.ID == id; });
}

errors::Result<view::Language> LanguageTable::ByISOCode(std::string_view code) const {
  return First(
      [code](const view::Language& l) { return code.empty() || SameISOCode(l.ISOCode, code); });
}

errors::Result<view::Language> LanguageTable::Default() const {
  return First([](const view::Language& l) { return l.IsDefault; });
}

}  // namespace langsService
