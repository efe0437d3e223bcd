/*
 * Turns query texts and JSON bodies into checked numbers and list settings for the handlers of the
 * restricted group. Digits is the base of the query side: ParseAccountID adds the refusal of zero,
 * and Number adds a default for PagingOf, whose result ListQueryOf extends with search and filter.
 * Body ids take another path, through api::BindID. Each outcome is a value or a refusal, so
 * callers must test it before they dereference it.
 */
#include "app/delivery/web/api/restricted/admin_params.hpp"

#include <array>
#include <charconv>
#include <utility>

#include "app/delivery/web/api/public/bind.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/utf8/utf8.hpp"

namespace restricted {
namespace {

namespace re = responseErrors;

constexpr size_t kMaxSearch = 255;

// Digits only, at most 19 of them (no sign, no blank).
std::optional<uint64_t> Digits(std::string_view text) {
  // Nineteen digits reach at most 9999999999999999999, below the 64-bit limit of
  // 18446744073709551615, so from_chars cannot overflow and its error code needs no check.
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != text.npos) {
    return std::nullopt;
  }
  uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The parameter's digits; the default when it is absent.
std::optional<uint64_t> Number(const http::Ctx& c, std::string_view name, uint64_t def) {
  // Absent exactly when two different defaults both come back.
  const std::string text = c.Query(name, "a");
  // A query of limit=a gives "a" for both defaults, so it counts as present and Digits then
  // refuses it.
  if (text == "a" && c.Query(name, "b") == "b") return def;
  return Digits(text);
}

constexpr std::array<std::pair<std::string_view, adminService::Filter>, 5> kFilters = {{
    {"", adminService::Filter::kAll},
    {"unverified", adminService::Filter::kUnverified},
    {"inactive", adminService::Filter::kInactive},
    {"awaiting_approval", adminService::Filter::kAwaitingApproval},
    {"admins", adminService::Filter::kAdmins},
}};

}  // namespace

// Leading zeros are accepted: "007" gives 7, while "000" is zero and gives nullopt.
std::optional<uint64_t> ParseAccountID(std::string_view text) {
  const auto value = Digits(text);
  if (!value || *value == 0) return std::nullopt;
  return value;
}

errors::Result<adminService::ListQuery> PagingOf(const http::Ctx& c) {
  adminService::ListQuery q;
  const auto limit = Number(c, "limit", q.limit);
  if (!limit || *limit == 0 || *limit > adminService::kMaxLimit) {
    return errors::Fail(re::ErrBadAttribute);
  }
  const auto offset = Number(c, "offset", 0);
  if (!offset) return errors::Fail(re::ErrBadAttribute);
  q.limit = *limit;
  q.offset = *offset;
  return q;
}

errors::Result<adminService::ListQuery> ListQueryOf(const http::Ctx& c) {
  auto q = PagingOf(c);
  if (!q) return q;
  q->search = c.Query("search");
  // The length counts bytes, not letters: 128 two-byte letters make 256 and are refused.
  if (q->search.size() > kMaxSearch || !utf8::Valid(q->search)) {
    return errors::Fail(re::ErrBadAttribute);
  }
  const std::string filter = c.Query("filter");
  for (const auto& [name, value] : kFilters) {
    if (filter == name) {
      q->filter = value;
      return q;
    }
  }
  return errors::Fail(re::ErrBadAttribute);
}

errors::Result<uint64_t> BodyID(const http::Ctx& c, std::string_view member) {
  return api::BindID(c, member);
}

errors::Result<uint64_t> ActionID(const http::Ctx& c) { return BodyID(c, "id"); }

}  // namespace restricted
