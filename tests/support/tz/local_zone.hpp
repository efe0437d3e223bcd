#pragma once
// Sets the process's time zone for one scope (a test), back to the machine's at its end.

#include <cstdlib>

#include "lib/tz/tz.hpp"

namespace testtz {

class LocalZone {
 public:
  explicit LocalZone(const char* tz) {
    ::setenv("TZ", tz, 1);
    tz::Reload();
  }
  ~LocalZone() {
    ::unsetenv("TZ");
    tz::Reload();
  }
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;
};

}  // namespace testtz
