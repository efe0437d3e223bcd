/*
 * Composes mail messages and hands them to a separate parser from the test support, so the Compose
 * tests judge what a recipient would read back more than the exact bytes. They start from Sample,
 * change the fields under test and go through Read, which composes and parses in one step. The
 * remaining tests call the encoder, the date writer and the id generator directly. The date test
 * changes the process's TZ variable and has to put it back, since other tests share it.
 */
#include "lib/mime/mime.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <regex>

#include "lib/tz/tz.hpp"
#include "tests/support/mailparse/mailparse.hpp"

namespace {

// The two bodies are built to need different encodings: the text has short lines with non-ASCII
// letters, while the HTML is a single line of more than 3000 characters.
mime::Message Sample() {
  return {.from_name = "Sklep Łódź",
          .from_address = "shop@example.test",
          .to = "ann@example.test",
          .subject = "Potwierdź swój adres e-mail",
          .message_id = "<abc123@example.test>",
          .date = std::chrono::system_clock::from_time_t(1798957523),
          .text = "Dzień dobry, Ann!\n\nPotwierdź: https://shop.test/pl/verify-email?token=ab12\n",
          // One line far past 998 octets, as the HTML writer makes them, with "=" in it.
          .html = "<!doctype html><html><body><p a=\"b\">" + std::string(3000, 'x') +
                  " Łódź</p></body></html>"};
}

// Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a function
// that returns one. After a failure the caller goes on with an empty Parsed.
mailparse::Parsed Read(const mime::Message& m) {
  auto composed = mime::Compose(m);
  EXPECT_TRUE(composed.has_value());
  auto parsed = mailparse::Parse(composed.value_or(""));
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error().What());
  return parsed.value_or(mailparse::Parsed{});
}

TEST(Compose, WritesAlternativePartsAStandardParserReadsBack) {
  const mime::Message m = Sample();
  const mailparse::Parsed p = Read(m);
  EXPECT_EQ(p.HeaderNames(), (std::vector<std::string>{"From", "To", "Subject", "Date",
                                                         "Message-ID", "MIME-Version",
                                                         "Content-Type"}));
  EXPECT_EQ(p.Header("From"), "Sklep Łódź <shop@example.test>");
  EXPECT_EQ(p.Header("Subject"), m.subject);
  EXPECT_EQ(p.Header("Message-ID"), m.message_id);
  EXPECT_EQ(p.content_type, "multipart/alternative");
  // gtest evaluates the streamed text only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(p.defects.empty()) << p.defects.front();
  EXPECT_TRUE(p.header_ascii);
  EXPECT_TRUE(p.crlf_only);
  EXPECT_LE(p.longest_line, 998u);
  ASSERT_EQ(p.parts.size(), 2u);
  EXPECT_EQ(p.parts[0].type, "text/plain");
  EXPECT_EQ(p.parts[0].charset, "utf-8");
  EXPECT_EQ(p.parts[0].encoding, "8bit");  // links stay readable in the message's source
  // The message uses CRLF throughout but the sample has bare LF, so the parser has to undo the
  // line ends for this to match.
  EXPECT_EQ(p.parts[0].content, m.text);
  EXPECT_EQ(p.parts[1].type, "text/html");
  EXPECT_EQ(p.parts[1].encoding, "quoted-printable");
  // Quoted-printable gives back the exact content, with no line end added, unlike the 7bit part in
  // the next test.
  EXPECT_EQ(p.parts[1].content, m.html);
}

TEST(Compose, WithoutTextIsTheHtmlPartAlone) {
  mime::Message m = Sample();
  m.text.clear();
  m.html = "<p>short & plain</p>";
  const mailparse::Parsed p = Read(m);
  EXPECT_EQ(p.content_type, "text/html");
  ASSERT_EQ(p.parts.size(), 1u);
  // Short, pure ASCII lines need no encoding at all.
  EXPECT_EQ(p.parts[0].encoding, "7bit");
  EXPECT_EQ(p.html, m.html + "\n");
  EXPECT_EQ(p.parts[0].charset, "utf-8");
}

TEST(Compose, HeaderTextSurvivesAnyCharacters) {
  struct Case {
    std::string name, subject, from;
  };
  // An empty name leaves the bare address, and a comma or quote forces a quoted, escaped name. The
  // last subject is too long for one encoded word, so it has to be split without cutting a
  // multi-byte character.
  const Case cases[] = {
      {"Shop", "Plain subject", "Shop <shop@example.test>"},
      {"", "x", "shop@example.test"},
      {"Shop, Inc. \"Best\"", "a: b", "\"Shop, Inc. \\\"Best\\\"\" <shop@example.test>"},
      // Line breaks in a subject are no way to add headers.
      {"Zoë", "Hi\r\nBcc: victim@example.test", "Zoë <shop@example.test>"},
      {"Łódź", std::string(40, 'z') + " żółć " + "ęęęęęęęęęęęęęęęęęęęęęęęęęęęęęę" + " ✓ 𝄞",
       "Łódź <shop@example.test>"},
  };
  for (const auto& c : cases) {
    mime::Message m = Sample();
    m.from_name = c.name;
    m.subject = c.subject;
    const mailparse::Parsed p = Read(m);
    EXPECT_EQ(p.Header("From"), c.from) << c.name;
    EXPECT_TRUE(p.header_ascii) << c.name;
    EXPECT_TRUE(p.defects.empty()) << c.name;
    EXPECT_EQ(p.Header("Bcc"), "") << c.name;
    // Even the CR and LF come back as part of the subject's text, which shows they were encoded
    // and not dropped.
    EXPECT_EQ(p.Header("Subject"), c.subject) << c.name;
  }
}

TEST(QuotedPrintable, KeepsLinesShortAndEscapesWhatMustBe) {
  const std::string qp = mime::QuotedPrintable(std::string(200, 'a') + "=b \nend\t");
  // Steps from line to line past each CRLF. The last line has none, so its end becomes qp.size()
  // and the next start lies beyond the string, which ends the loop.
  for (size_t at = 0, eol; at < qp.size(); at = eol + 2) {
    eol = qp.find("\r\n", at);
    if (eol == std::string::npos) eol = qp.size();
    EXPECT_LE(eol - at, 76u);
  }
  // A space or tab at the end of a line could be lost in transport, so both are escaped, as is the
  // equals sign.
  EXPECT_NE(qp.find("=3Db=20\r\nend=09"), std::string::npos) << qp;
}

TEST(FormatDate, WritesTheLocalOffset) {
  const char* old = ::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv; `old` itself then only tells
  // whether TZ was set.
  const std::string saved = old ? old : "";
  struct Case {
    const char* tz;
    std::string want;
  };
  // POSIX zone strings count hours west of UTC, so "-5:30" lies east: 06:25:23 becomes 11:55:23
  // with offset +0530.
  const Case cases[] = {
      {"UTC0", "Sun, 03 Jan 2027 06:25:23 +0000"},
      {"<+0530>-5:30", "Sun, 03 Jan 2027 11:55:23 +0530"},
      {"<-03>3", "Sun, 03 Jan 2027 03:25:23 -0300"},
  };
  for (const auto& c : cases) {
    ::setenv("TZ", c.tz, 1);
    tz::Reload();
    EXPECT_EQ(mime::FormatDate(std::chrono::system_clock::from_time_t(1798957523)), c.want);
  }
  if (old) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  tz::Reload();
}

TEST(NewMessageID, IsUniqueOnTheSendersDomain) {
  auto a = mime::NewMessageID("noreply@Shop.example.test");
  auto b = mime::NewMessageID("noreply@Shop.example.test");
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(std::regex_match(*a, std::regex("<[0-9a-f]{32}@Shop\\.example\\.test>"))) << *a;
  EXPECT_NE(*a, *b);
  // No domain, a domain with forbidden characters, or one with an empty label is replaced by
  // localhost, so nothing malformed ends up between the angle brackets.
  for (const char* sender : {"", "nobody", "x@", "x@bad domain>", "x@a..b"}) {
    EXPECT_TRUE(std::regex_match(*mime::NewMessageID(sender),
                                 std::regex("<[0-9a-f]{32}@localhost>")))
        << sender;
  }
}

}  // namespace
