// Checks passwords against a pattern and hashes or verifies them with bcrypt. The bcrypt work goes
// through async::OnCpu, while the pattern match runs directly on the caller. The code unit width
// has to be defined before pcre2.h is included, because the header uses it to map the generic
// names to the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "app/service/authService/authService.hpp"
#include "lib/async/async.hpp"
#include "lib/bcrypt/bcrypt.hpp"

namespace authService {
namespace {

// The cost is a power of two: 10 means 1024 rounds, and each step up doubles the time per hash.
constexpr int kBcryptCost = 10;
// Evaluated with UTF and Unicode properties: '.' counts characters, \d takes every Unicode
// decimal digit, and text that is not valid UTF-8 fails to match.
constexpr std::string_view kPasswordRule = R"(^(?=.*[a-z])(?=.*[A-Z])(?=.*\d).{10,}$)";

const pcre2_code* PasswordRule() {
  // Compiled on first use and kept for the life of the process; a failed compile is kept too, as
  // null, which validatePassword tests for.
  static const pcre2_code* code = [] {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPasswordRule.data()), kPasswordRule.size(),
                      PCRE2_UTF | PCRE2_UCP, &error, &offset, context);
    pcre2_compile_context_free(context);
    return compiled;
  }();
  return code;
}

}  // namespace

// "Abcdefgh12" passes with exactly ten characters; "Abcdefg12" has nine and fails.
errors::Status AuthService::validatePassword(std::string_view password) {
  const pcre2_code* rule = PasswordRule();
  if (rule == nullptr) return errors::Fail(errors::New("password rule did not compile"));
  // Allocated per call because matching writes into it, whereas the compiled pattern is only read
  // and can be shared between threads.
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(rule, nullptr);
  if (match == nullptr) return errors::Fail(errors::New("out of memory"));
  const int rc = pcre2_match(rule, reinterpret_cast<PCRE2_SPTR>(password.data()), password.size(),
                             0, 0, match, nullptr);
  pcre2_match_data_free(match);
  // Negative: no match, or an error such as invalid UTF-8.
  if (rc < 0) return errors::Fail(errors::New("password does not meet the requirements"));
  return {};
}

errors::Result<std::string> AuthService::hashPassword(std::string_view password) {
  auto hashed = async::OnCpu([&] { return bcrypt::Hash(password, kBcryptCost); });
  if (!hashed) return errors::Fail(hashed.error());
  return std::move(*hashed);
}

errors::Result<bool> AuthService::checkPassword(std::string_view password, std::string_view hash) {
  return async::OnCpu([&] { return bcrypt::Check(password, hash); });
}

}  // namespace authService
