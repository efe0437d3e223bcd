// JSON log lines: each is one object that parses, with the fixed members first.

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json/parse.hpp>
#include <regex>

#include "lib/log/log.hpp"
#include "tests/support/testdb/capture.hpp"

namespace {

// Switches the logger to JSON for the length of one test. The destructor puts the text format
// back, because the format is not tied to the fixture and the TextLines test below expects text.
class JsonLines : public testing::Test {
 protected:
  JsonLines() { logging::SetFormat(logging::Format::kJson); }
  ~JsonLines() override { logging::SetFormat(logging::Format::kText); }

  // Every line written to standard error while fn runs, parsed.
  template <class Fn>
  std::vector<boost::json::object> Lines(Fn fn) {
    testdb::CaptureFd err(STDERR_FILENO);
    fn();
    const std::string text = err.Text();
    std::vector<boost::json::object> out;
    size_t start = 0;
    // After the loop, start lies just past the last line break. It equals the size of the text
    // only if the output ended in a break: for "a\nb" it is 2 against a size of 3, and the check
    // below shows "b".
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = text.substr(start, end - start);
      boost::system::error_code ec;
      auto value = boost::json::parse(line, ec);
      EXPECT_FALSE(ec) << line;
      // Text that does not parse has already been reported above. A value that parses but is no
      // object is dropped here and shows up only as a missing entry in the caller's count.
      if (!ec && value.is_object()) out.push_back(value.as_object());
    }
    EXPECT_EQ(start, text.size()) << "unterminated line: " << text.substr(start);
    return out;
  }
};

TEST_F(JsonLines, EveryKindOfLineIsOneObject) {
  const logging::Context ctx{"abc-1"};
  auto lines = Lines([&] {
    logging::Print("Starting server on 0.0.0.0:3000");
    logging::Print("two\nlines\n\n");
    // Created after the two Print calls, so only the third line may carry the request id. It holds
    // a pointer, so ctx has to outlive it.
    const logging::ScopedContext scoped(&ctx);
    logging::Error("⚠️ No connection", {{"error", "say \"hi\"\x01"}, {"bytes", "\xff\xfe ok"}});
  });
  // Three calls give three lines: the breaks inside "two\nlines" are escaped and the trailing ones
  // dropped. The test stops here on a wrong count because the checks below index into the vector.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].at("level"), "info");
  EXPECT_EQ(lines[0].at("msg"), "Starting server on 0.0.0.0:3000");
  EXPECT_FALSE(lines[0].contains("request_id"));
  EXPECT_TRUE(std::regex_match(std::string(lines[0].at("time").as_string()),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)")))
      << lines[0].at("time");
  EXPECT_EQ(lines[1].at("msg"), "two\nlines");
  EXPECT_EQ(lines[2].at("level"), "error");
  EXPECT_EQ(lines[2].at("msg"), "⚠️ No connection");
  EXPECT_EQ(lines[2].at("request_id"), "abc-1");
  EXPECT_EQ(lines[2].at("error"), "say \"hi\"\x01");
  EXPECT_EQ(lines[2].at("bytes"), "\xef\xbf\xbd\xef\xbf\xbd ok");  // U+FFFD for each bad byte
}

TEST_F(JsonLines, FieldsKeepTheirKind) {
  // The third member marks a value to be written bare, so "200" parses as a number; without it the
  // value becomes a quoted string.
  const logging::Field fields[] = {{"status", "200", true}, {"path", "/a\"b"}};
  auto line = boost::json::parse(logging::JsonLine("info", "request", fields)).as_object();
  EXPECT_EQ(line.at("status"), 200);
  EXPECT_EQ(line.at("path"), "/a\"b");
  std::vector<std::string> keys;
  for (const auto& member : line) keys.emplace_back(member.key());
  // Boost.JSON keeps members in the order they were read, so this compares the order in the
  // written text.
  EXPECT_EQ(keys, (std::vector<std::string>{"time", "level", "msg", "status", "path"}));
}

TEST(TextLines, RequestIdClosesTheLine) {
  const logging::Context ctx{"r1"};
  const logging::ScopedContext scoped(&ctx);
  EXPECT_EQ(logging::WithRequestId("a"), "a request_id=r1\n");
  // The id goes after the last text and before the trailing breaks, which are kept. A break is
  // added only when the text has none at its end.
  EXPECT_EQ(logging::WithRequestId("a\nb\n\n"), "a\nb request_id=r1\n\n");
  // A null context hides the outer one for as long as it is in scope.
  const logging::ScopedContext none(nullptr);
  EXPECT_EQ(logging::WithRequestId("a"), "a\n");
}

}  // namespace
