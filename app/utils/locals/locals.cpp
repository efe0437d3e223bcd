/*
 * Gives typed access to the values kept on a request under fixed names. The setters store ids
 * together with their record, and the readers ask for exactly the stored types, yielding an empty
 * optional or null when nothing is there.
 */
#include "app/utils/locals/locals.hpp"

#include <string_view>
#include <utility>

namespace locals {
namespace {

constexpr std::string_view kLangID = "langID";
constexpr std::string_view kLang = "lang";
constexpr std::string_view kUserID = "userID";
constexpr std::string_view kUser = "user";
constexpr std::string_view kSessionID = "sessionID";

std::optional<uint64_t> Id(const http::Ctx& c, std::string_view key) {
  if (const auto* id = c.Locals<uint64_t>(key)) return *id;
  return std::nullopt;
}

}  // namespace

std::optional<uint64_t> LangID(const http::Ctx& c) { return Id(c, kLangID); }

const view::Language* Lang(const http::Ctx& c) { return c.Locals<view::Language>(kLang); }

void SetLang(http::Ctx& c, view::Language lang) {
  // Has to come before the next line, which moves lang away. The braces fix the stored type to the
  // uint64_t that Id asks for.
  c.Locals(kLangID, uint64_t{lang.ID});
  c.Locals(kLang, std::move(lang));
}

std::optional<uint64_t> UserID(const http::Ctx& c) { return Id(c, kUserID); }

const model::UserSession* User(const http::Ctx& c) { return c.Locals<model::UserSession>(kUser); }

std::optional<uint64_t> SessionID(const http::Ctx& c) { return Id(c, kSessionID); }

void SetUser(http::Ctx& c, const model::Customer& customer, uint64_t sessionID) {
  c.Locals(kUser, customer.ToSession());
  c.Locals(kUserID, uint64_t{customer.ID});
  c.Locals(kSessionID, sessionID);
}

}  // namespace locals
