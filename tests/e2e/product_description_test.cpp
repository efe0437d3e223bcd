// The product description endpoints of the real binary, and its start-up with unusable Google
// credentials.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/e2e/norvo_process.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

TEST(ProductDescriptionStartUp, EndsWithoutUsableCredentials) {
  ScratchDir dir;
  const std::string missing = (dir.path() / "missing.json").string();
  const std::string not_json = (dir.path() / "not-json.json").string();
  const std::string keyless = (dir.path() / "keyless.json").string();
  std::ofstream(not_json) << "{not json";
  std::ofstream(keyless) << R"({"type": "service_account", "client_email": "a@b.c",)"
                         << R"( "token_uri": "http://127.0.0.1:1/token"})";
  const std::pair<std::string, std::string> cases[] = {
      {missing, "productDescriptionService: cannot read credentials file \"" + missing +
                    "\": open " + missing + ": No such file or directory"},
      {not_json,
       "productDescriptionService: cannot build Google credentials: credentials are "
       "not JSON: "},
      {keyless,
       "productDescriptionService: cannot build Google credentials: credentials lack "
       "private_key"},
  };
  for (const auto& [file, line] : cases) {
    Env env = BaseEnv(1);
    env.emplace_back("GOOGLE_APPLICATION_CREDENTIALS", file);
    proctest::Process p = StartNorvo(env, dir.path());
    auto status = p.Wait(20s);
    ASSERT_TRUE(status.has_value()) << file;
    EXPECT_TRUE(status->Exited());
    EXPECT_EQ(status->code, 1) << file;
    const std::string err = p.Stderr();
    // The line logger's prefix, then the message.
    const std::regex want("(^|\n)\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} " +
                          std::regex_replace(line, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"));
    EXPECT_TRUE(std::regex_search(err, want)) << err;
    EXPECT_EQ(err.find("Starting server"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace e2e
