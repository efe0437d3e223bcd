/*
 * Makes and verifies bcrypt hashes through libxcrypt. Both entry points refuse unsuitable
 * passwords first, then share one helper for the expensive computation: hashing gives it a fresh
 * random salt, checking gives it the stored hash and compares the outcome. The only state kept
 * between calls is an atomic counter.
 */
#include "lib/bcrypt/bcrypt.hpp"

#include <crypt.h>

#include <atomic>
#include <memory>

#include "lib/crypto/crypto.hpp"

namespace bcrypt {
namespace {

constexpr size_t kHashLength = 60;

std::atomic<uint64_t> checks_run{0};

errors::Status Acceptable(std::string_view password) {
  if (password.size() > kMaxPasswordBytes) {
    return errors::Fail(errors::New("bcrypt: password length exceeds 72 bytes"));
  }
  if (password.find('\0') != std::string_view::npos) {
    return errors::Fail(errors::New("bcrypt: password contains a NUL byte"));
  }
  return {};
}

// The length test comes first so that the fixed indexes stay in range. In "$2a$12$..." the cost
// digits sit at 4 and 5, the closing '$' at 6.
bool WellFormed(std::string_view hash) {
  if (hash.size() != kHashLength) return false;
  if (!hash.starts_with("$2a$") && !hash.starts_with("$2b$") && !hash.starts_with("$2y$")) {
    return false;
  }
  return hash[6] == '$' && hash[4] >= '0' && hash[4] <= '3' && hash[5] >= '0' && hash[5] <= '9';
}

// crypt_r with a heap-allocated work area (it is about 32 KiB, too large for coroutine stacks).
std::string Crypt(std::string_view password, std::string_view setting) {
  auto data = std::make_unique<crypt_data>();
  const std::string phrase(password);
  const std::string salt(setting);
  const char* out = crypt_r(phrase.c_str(), salt.c_str(), data.get());
  std::string result = out ? out : "";
  // Must follow the copy into result, since out points into this area; unlike memset, this wipe is
  // not optimised away before the free.
  explicit_bzero(data.get(), sizeof(crypt_data));
  return result;
}

}  // namespace

errors::Result<std::string> Hash(std::string_view password, int cost) {
  if (auto ok = Acceptable(password); !ok) return errors::Fail(ok.error());
  auto random = crypto::RandomBytes(16);
  if (!random) return errors::Fail(random.error());
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$2a$", static_cast<unsigned long>(cost), random->data(),
                        static_cast<int>(random->size()), setting, sizeof setting)) {
    return errors::Fail(errors::New("bcrypt: invalid cost"));
  }
  std::string hash = Crypt(password, setting);
  // A failure is a text starting with '*', not a null pointer.
  if (!WellFormed(hash)) return errors::Fail(errors::New("bcrypt: hashing failed"));
  return hash;
}

bool Check(std::string_view password, std::string_view hash) {
  if (!Acceptable(password) || !WellFormed(hash)) return false;
  checks_run.fetch_add(1, std::memory_order_relaxed);
  // The stored hash doubles as the setting: crypt_r takes its prefix, cost and salt, so the right
  // password reproduces all 60 characters.
  return crypto::ConstantTimeEqual(Crypt(password, hash), hash);
}

uint64_t ChecksRun() { return checks_run.load(std::memory_order_relaxed); }

}  // namespace bcrypt
