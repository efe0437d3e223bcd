// The fixed-content routes in a working directory without any of their files. Kept in a program
// of its own: opened files stay cached for a while, so these paths must never have been served.

#include <gtest/gtest.h>

#include "tests/app/delivery/web/general/fixture.hpp"

namespace general::testing {
namespace {

TEST(GeneralRoutesWithoutFiles, MissingFilesAnswerNotFoundNamingTheFileAsAsked) {
  WorkDir dir;
  // The documentation files are not needed for the built-in texts.
  Routes routes;
  struct Case {
    const char* target;
    const char* body;
  };
  const Case cases[] = {
      {"/favicon.ico", R"({"error":"sendfile: file img/favicon.ico not found"})"},
      {"/", R"({"error":"sendfile: file ./assets/public/dist/index.html not found"})"},
      {"/some/client/route",
       R"({"error":"sendfile: file ./assets/public/dist/index.html not found"})"},
  };
  for (const auto& [target, body] : cases) {
    auto r = routes.Get(target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(BodyOf(r), body) << target;
    EXPECT_EQ(r.Header("Cache-Control"), "") << target;
  }
  EXPECT_EQ(routes.Get("/swagger/index.html").status, 200);
  EXPECT_EQ(routes.Get("/openapi.json").status, 200);
}

TEST(GeneralRoutesWithoutFiles, MissingBuildFolderPassesOnToTheEntryPage) {
  WorkDir dir;
  dir.Write("assets/public/humans.txt", "Made by the shop");
  // No dist folder: its step passes on to the entry page, which is missing as well.
  Routes routes;
  auto humans = routes.Get("/humans.txt");
  EXPECT_EQ(humans.status, 200);
  EXPECT_EQ(BodyOf(humans), "Made by the shop");
  EXPECT_EQ(routes.Get("/missing.js").status, 404);
}

}  // namespace
}  // namespace general::testing
