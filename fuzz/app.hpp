#pragma once
// The application a fuzz target drives through App::Test: built once, kept for the process.

#include "lib/http/http.hpp"

namespace fuzz {

// An application whose whole chain is `step`; the step given on the first call stays.
inline http::App& OneStepApp(http::Handler step) {
  static http::App* app = [&] {
    auto* a = new http::App();
    a->Use(std::move(step));
    return a;
  }();
  return *app;
}

}  // namespace fuzz
