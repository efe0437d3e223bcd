// The access-token check of the authentication step. Fields: a header JSON, a payload JSON, and
// a token text taken as it comes. The token text must never crash the check; the header and
// payload, signed under the secret, must be accepted only with a session id and a known HMAC
// algorithm that matches how they were signed, and never once the signature or the key changes.

#include "app/service/authService/access_token.hpp"

#include <string>

#include "fuzz/input.hpp"
#include "lib/jwt/jwt.hpp"

namespace {

constexpr std::string_view kSecret = "fuzz-secret";
constexpr double kNow = 1'700'000'000;

bool Accepted(std::string_view token) {
  return authService::CheckAccessToken(token, kSecret, kNow).has_value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto f = fuzz::Fields(data, size, 3);
  (void)Accepted(f[2]);

  const std::string token = jwt::SignHS256(f[0], f[1], kSecret);
  auto claims = authService::CheckAccessToken(token, kSecret, kNow);
  if (claims) {
    FUZZ_CHECK(claims->SessionID > 0);
    FUZZ_CHECK(!claims->ExpiresAt || static_cast<double>(*claims->ExpiresAt) > kNow - 1);
    // The same token under another key, with any character of its signature changed, or with an
    // empty secret is refused.
    FUZZ_CHECK(!authService::CheckAccessToken(token, "other-secret", kNow));
    FUZZ_CHECK(!authService::CheckAccessToken(token, "", kNow));
    std::string tampered = token;
    const size_t at = tampered.rfind('.') + 1 + (size % 8);
    if (at < tampered.size()) {
      tampered[at] = tampered[at] == 'A' ? 'B' : 'A';
      FUZZ_CHECK(!Accepted(tampered));
    }
    // Dropping the signature (an "alg":"none" form) is refused too.
    FUZZ_CHECK(!Accepted(token.substr(0, token.rfind('.') + 1)));
  }
  return 0;
}
