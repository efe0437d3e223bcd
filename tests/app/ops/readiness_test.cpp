// GET /ready over probes the test sets: ready only when the database answers, the table upgrades
// have completed and the catalogue is loaded, with the reason otherwise.

#include "app/ops/readiness.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace {

TEST(Readiness, ReadyOnlyWithTheDatabaseTheUpgradesAndTheCatalogue) {
  struct Case {
    bool database, upgraded, catalogue;
    int status;
    const char* body;
  } cases[] = {
      {true, true, true, 200, R"({"status":"ready"})"},
      {true, true, false, 503,
       R"({"reason":"the translation catalogue is not loaded","status":"not ready"})"},
      {true, false, true, 503,
       R"({"reason":"the table upgrades have not completed","status":"not ready"})"},
      {false, true, true, 503, R"({"reason":"the database does not answer","status":"not ready"})"},
      {false, false, false, 503,
       R"({"reason":"the database does not answer","status":"not ready"})"},
  };
  for (const Case& c : cases) {
    ops::Readiness::Probe probe{.database = [&]() -> errors::Status {
                                  if (c.database) return {};
                                  return errors::Fail(errors::New("refused"));
                                },
                                .catalogue_loaded = [&] { return c.catalogue; },
                                .tables_upgraded = [&] { return c.upgraded; }};
    http::App app;
    // Nothing kept between checks: each request sees the probes as they are.
    app.Get("/ready", ops::ReadyHandler(std::make_shared<ops::Readiness>(
                          std::move(probe), std::chrono::milliseconds(0))));
    http::Request req;
    req.method = "GET";
    req.target = "/ready";
    req.remote_ip = "127.0.0.1";
    const http::Response res = app.Test(std::move(req));
    EXPECT_EQ(res.status, c.status) << c.body;
    EXPECT_EQ(boost::json::parse(res.body), boost::json::parse(c.body));
  }
}

}  // namespace
