#pragma once
// Turning exceptions that escape a step into error values (internal to the framework).

#include <exception>
#include <string>

#include "lib/http/http.hpp"

namespace http {

// The message of the exception being handled, or a printed form of a non-standard one.
std::string CurrentFailureText();

template <class F>
Result CatchFailure(F&& step) {
  try {
    return step();
  } catch (...) {
    return errors::Fail(errors::New(CurrentFailureText()));
  }
}

Result DefaultErrorHandler(Ctx& c, const errors::Error& err);

}  // namespace http
