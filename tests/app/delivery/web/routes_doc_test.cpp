// The OpenAPI document and the routes the service registers must name the same API operations,
// so that neither can drift from the other.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <boost/json/parse.hpp>
#include <filesystem>
#include <set>
#include <string>

#include "app/api/api.hpp"
#include "app/config/config.hpp"
#include "app/delivery/web/build.hpp"
#include "app/delivery/web/errors_handler.hpp"
#include "app/delivery/web/server.hpp"
#include "lib/http/http.hpp"
#include "tests/support/gcloud/service_account.hpp"

namespace {

using Operations = std::set<std::string>;  // "GET /api/v1/langs"

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool IsApiPath(const std::string& path) {
  return path == "/health" || path == "/ready" || path == "/robots.txt" ||
         path.starts_with("/api/");
}

Operations Registered() {
  http::Config http_config;
  http_config.error_handler = web::customErrorHandler;
  http::App app(std::move(http_config));
  config::Config cfg;
  // Building the service makes the translation client, which needs readable credentials.
  const auto credentials = std::filesystem::temp_directory_path() /
                           ("routes-doc-" + std::to_string(::getpid()) + ".json");
  gcloudtest::WriteServiceAccountFile(credentials, "http://127.0.0.1:1/token");
  cfg.GoogleTranslate.CredentialsFile = credentials.string();
  web::Server server = web::Server::New(app, cfg);
  // The composition root over a database that is not connected: every route, no statement.
  const auto service = web::Build(server, db::Database());
  std::filesystem::remove(credentials);
  Operations ops;
  for (const auto& route : app.Routes()) {
    if (IsApiPath(route.path)) ops.insert(Lower(route.method) + " " + route.path);
  }
  return ops;
}

Operations Documented() {
  Operations ops;
  const auto doc = boost::json::parse(api::ApenapiJson).as_object();
  for (const auto& [path, item] : doc.at("paths").as_object()) {
    for (const auto& [method, operation] : item.as_object()) {
      if (method == "parameters" || method == "summary" || method == "description") continue;
      ops.insert(std::string(method) + " " + std::string(path));
    }
  }
  return ops;
}

TEST(RoutesAndDocument, NameTheSameOperations) {
  const Operations registered = Registered();
  const Operations documented = Documented();
  EXPECT_FALSE(registered.empty());
  for (const auto& op : registered) EXPECT_TRUE(documented.contains(op)) << "undocumented: " << op;
  for (const auto& op : documented) EXPECT_TRUE(registered.contains(op)) << "not served: " << op;
}

}  // namespace
