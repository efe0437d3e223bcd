#pragma once
// The application's error handler and the CORS step of the middleware chain.

#include "lib/errors/errors.hpp"
#include "lib/http/http.hpp"

namespace web {

// Answers an error with {"error": its text}: the framework's status when the error carries one
// (routing, request faults, files), 500 otherwise.
http::Result customErrorHandler(http::Ctx& c, const errors::Error& err);

// Open CORS headers on every reply; a pre-flight OPTIONS request ends here with 200.
http::Handler CORSMiddleware();

}  // namespace web
