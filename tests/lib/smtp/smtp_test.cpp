#include "lib/smtp/smtp.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "lib/smtp/data.hpp"
#include "lib/smtp/reply.hpp"
#include "tests/support/smtp/certs.hpp"
#include "tests/support/smtp/server.hpp"

namespace {

using smtptest::Server;
using smtptest::ServerOptions;
using smtptest::Session;

// Built on the first call and kept until exit, so references and pointers into it stay valid
// across tests.
const smtptest::TestPki& Pki() {
  static const smtptest::TestPki pki = smtptest::MakeTestPki();
  return pki;
}

constexpr std::string_view kPassword = "s3cret-pass";

struct Delivery {
  errors::Status result;
  std::vector<Session> sessions;
};

// Sends one fixed message through a stand-in made from `options`.
Delivery Send(const ServerOptions& options, std::string host = "127.0.0.1",
              std::string auth_host = "", std::string_view to = "to@example.test",
              std::string_view msg = "Subject: hi\r\n\r\nbody\r\n") {
  Server server(options);
  // An empty auth_host ties the credentials to the very host being dialled, so the check of the
  // host name passes unless a test asks otherwise.
  smtp::PlainAuth auth{"", "user", std::string(kPassword), auth_host.empty() ? host : auth_host};
  smtp::Options opts;
  opts.ca_file = Pki().ca_file;
  std::string addr = host + ":" + std::to_string(server.port());
  Delivery d{smtp::SendMail(addr, auth, "from@example.test", to, msg, opts), {}};
  d.sessions = server.WaitSessions(1);
  return d;
}

bool Sent(const Session& s, std::string_view prefix) {
  for (const auto& c : s.commands) {
    if (c.starts_with(prefix)) return true;
  }
  return false;
}

TEST(SmtpData, Transparency) {
  struct Case {
    std::string_view in, want;
  };
  // A line that starts with a dot gets one more, so "..y" becomes "...y"; a dot inside a line
  // stays single. A bare LF becomes CRLF, a lone CR is kept, and text without a final line end
  // gets one before the closing ".". Empty text yields just the closing line.
  const Case cases[] = {
      {"a\r\nb\r\n", "a\r\nb\r\n.\r\n"},
      {"a\nb", "a\r\nb\r\n.\r\n"},
      {".x\r\n..y\n.\n", "..x\r\n...y\r\n..\r\n.\r\n"},
      {"a.b\r\n.\r\nc", "a.b\r\n..\r\nc\r\n.\r\n"},
      {"", ".\r\n"},
      {"cr\ronly", "cr\ronly\r\n.\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(smtp::EncodeData(c.in), c.want) << c.in;
}

TEST(SmtpReply, ParsesLinesAndRejectsMalformedOnes) {
  smtp::Reply reply;
  // Starts as true so that the check after "250-first" proves the parser wrote it.
  bool last = true;
  ASSERT_TRUE(smtp::ParseReplyLine("250-first", reply, last));
  EXPECT_FALSE(last);
  ASSERT_TRUE(smtp::ParseReplyLine("250 second part", reply, last));
  EXPECT_TRUE(last);
  EXPECT_EQ(reply.Text(), "250 first\nsecond part");

  // In order: empty, too short for a code, a non-digit in the code, and a separator that is
  // neither a space nor a hyphen.
  for (std::string_view bad : {"", "25", "2x0 text", "250+text"}) {
    smtp::Reply r;
    EXPECT_FALSE(smtp::ParseReplyLine(bad, r, last)) << bad;
  }
  // All lines of one reply must carry the same code, so 550 cannot continue a reply begun with
  // 250.
  smtp::Reply changed;
  ASSERT_TRUE(smtp::ParseReplyLine("250-a", changed, last));
  EXPECT_FALSE(smtp::ParseReplyLine("550 b", changed, last));
}

TEST(SmtpClient, DeliversOverPlainLocalConnection) {
  auto d = Send({}, "127.0.0.1", "", "to@example.test", "Subject: x\r\n\r\n.dot\nbare LF\r\nend");
  ASSERT_TRUE(d.result) << d.result.error().What();
  ASSERT_EQ(d.sessions.size(), 1u);
  const Session& s = d.sessions[0];
  std::vector<std::string> want = {"EHLO localhost",
                                   "AUTH PLAIN AHVzZXIAczNjcmV0LXBhc3M=",
                                   "MAIL FROM:<from@example.test>",
                                   "RCPT TO:<to@example.test>",
                                   "DATA",
                                   "QUIT"};
  EXPECT_EQ(s.commands, want);
  // The explicit length keeps the leading NUL, which would otherwise end the literal at once: NUL,
  // four letters and NUL make 6 bytes. Nothing stands before the first NUL because Send leaves the
  // first field of the credentials empty.
  EXPECT_EQ(s.auth_plain, std::string("\0user\0", 6) + std::string(kPassword));
  EXPECT_EQ(s.data, "Subject: x\r\n\r\n..dot\r\nbare LF\r\nend\r\n.\r\n");
  EXPECT_FALSE(s.tls);
}

TEST(SmtpClient, FallsBackToHeloWithoutTlsOrAuth) {
  ServerOptions o;
  o.refuse_ehlo = true;
  auto d = Send(o);
  ASSERT_TRUE(d.result) << d.result.error().What();
  // After HELO the client has no list of extensions, so it skips AUTH and still delivers. That
  // differs from a server that answers EHLO without offering AUTH, where the delivery fails.
  std::vector<std::string> want = {"EHLO localhost",
                                   "HELO localhost",
                                   "MAIL FROM:<from@example.test>",
                                   "RCPT TO:<to@example.test>",
                                   "DATA",
                                   "QUIT"};
  EXPECT_EQ(d.sessions.at(0).commands, want);
}

TEST(SmtpClient, MailParametersFollowExtensions) {
  struct Case {
    bool eight, utf8;
    std::string_view want;
  };
  const Case cases[] = {
      {false, false, "<from@example.test>"},
      {true, false, "<from@example.test> BODY=8BITMIME"},
      {false, true, "<from@example.test> SMTPUTF8"},
      {true, true, "<from@example.test> BODY=8BITMIME SMTPUTF8"},
  };
  for (const auto& c : cases) {
    ServerOptions o;
    o.eightbitmime = c.eight;
    o.smtputf8 = c.utf8;
    auto d = Send(o);
    ASSERT_TRUE(d.result) << d.result.error().What();
    EXPECT_EQ(d.sessions.at(0).mail_from, c.want);
  }
}

TEST(SmtpClient, RefusesWithoutAuthExtension) {
  ServerOptions o;
  o.auth = false;
  auto d = Send(o);
  ASSERT_FALSE(d.result);
  EXPECT_EQ(d.result.error().What(), "smtp: server doesn't support AUTH");
  EXPECT_FALSE(Sent(d.sessions.at(0), "MAIL"));
}

TEST(SmtpClient, KeepsCredentialsOffUnsafeConnections) {
  struct Case {
    std::string bind, host, auth_host, want;
  };
  // 127.0.0.2 is loopback but not one of the local machine's names, so it counts as remote.
  const Case cases[] = {
      {"127.0.0.2", "127.0.0.2", "", "unencrypted connection"},
      {"127.0.0.1", "127.0.0.1", "localhost", "wrong host name"},
  };
  for (const auto& c : cases) {
    ServerOptions o;
    o.bind_address = c.bind;
    // Each case breaks one condition alone: the first has matching names but a remote address
    // without TLS, the second a local address but credentials meant for another name.
    auto d = Send(o, c.host, c.auth_host);
    ASSERT_FALSE(d.result) << c.want;
    EXPECT_EQ(d.result.error().What(), c.want);
    EXPECT_FALSE(Sent(d.sessions.at(0), "AUTH")) << c.want;
    EXPECT_TRUE(d.sessions.at(0).auth_plain.empty());
    EXPECT_FALSE(Sent(d.sessions.at(0), "MAIL")) << c.want;
  }
}

TEST(SmtpClient, StartsTlsWithAVerifiedCertificate) {
  for (std::string host : {"localhost", "127.0.0.1"}) {
    ServerOptions o;
    o.starttls = true;
    o.cert_file = Pki().server.cert_file;
    o.key_file = Pki().server.key_file;
    auto d = Send(o, host);
    ASSERT_TRUE(d.result) << host << ": " << d.result.error().What();
    const Session& s = d.sessions.at(0);
    EXPECT_TRUE(s.tls);
    // EHLO is repeated because what the server announced before the handshake no longer counts
    // once TLS is on.
    std::vector<std::string> want = {"EHLO localhost", "STARTTLS", "EHLO localhost"};
    EXPECT_EQ(std::vector(s.commands.begin(), s.commands.begin() + 3), want);
    EXPECT_TRUE(Sent(s, "AUTH PLAIN"));
    EXPECT_FALSE(s.data.empty());
  }
}

TEST(SmtpClient, StopsWhenTheCertificateDoesNotVerify) {
  for (const auto* pair : {&Pki().untrusted, &Pki().wrong_name}) {
    ServerOptions o;
    o.starttls = true;
    o.cert_file = pair->cert_file;
    o.key_file = pair->key_file;
    auto d = Send(o, "localhost");
    ASSERT_FALSE(d.result) << pair->cert_file;
    EXPECT_TRUE(d.result.error().What().starts_with("smtp: TLS handshake"))
        << d.result.error().What();
    const Session& s = d.sessions.at(0);
    EXPECT_FALSE(s.tls);
    // With STARTTLS as the last command, neither credentials nor mail followed the failed
    // handshake in clear text.
    EXPECT_EQ(s.commands.back(), "STARTTLS");
  }
}

TEST(SmtpClient, RefusedCommandCarriesServerReply) {
  ServerOptions o;
  o.rcpt_reply = "550 5.1.1 no such user";
  auto d = Send(o);
  ASSERT_FALSE(d.result);
  EXPECT_EQ(d.result.error().What(), "550 5.1.1 no such user");
  EXPECT_FALSE(Sent(d.sessions.at(0), "DATA"));
}

TEST(SmtpClient, RejectsLineBreaksBeforeConnecting) {
  Server server({});
  std::string addr = "127.0.0.1:" + std::to_string(server.port());
  smtp::PlainAuth auth{"", "u", "p", "127.0.0.1"};
  // The first recipient would smuggle in a second RCPT command. The last, "b\r", is no plain
  // address either, so the error expected below also fixes the order: line breaks are checked
  // first.
  for (auto [from, to] : {std::pair{"a@x.test", "b@y.test\r\nRCPT TO:<c@z.test>"},
                          std::pair{"a@x.test\n", "b@y.test"}, std::pair{"a@x.test", "b\r"}}) {
    auto r = smtp::SendMail(addr, auth, from, to, "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().What(), "smtp: A line must not contain CR or LF");
  }
  EXPECT_TRUE(server.Drain().empty());
}

TEST(SmtpClient, RefusesARecipientThatIsNotAPlainAddressBeforeConnecting) {
  Server server({});
  const std::string addr = "127.0.0.1:" + std::to_string(server.port());
  // The first entry would close the angle bracket and add its own parameters. The second needs its
  // length of 10 to carry the bytes from the NUL on. The rest cover brackets, white space, DEL, a
  // missing or doubled '@', an empty side of it, and length: 248 + 7 = 255, one more than is
  // allowed.
  const std::string refused[] = {
      "p@x.test> NOTIFY=NEVER ORCPT=rfc822;boss@evil.test",
      std::string("p@x.test\0q", 10),
      "<p@x.test",
      "p @x.test",
      "p@x.test\t",
      "p\x7f@x.test",
      "px.test",
      "@x.test",
      "p@",
      "p@q@x.test",
      std::string(248, 'p') + "@x.test",  // 255 bytes
  };
  for (const std::string& to : refused) {
    auto r = smtp::SendMail(addr, {"", "u", "p", "127.0.0.1"}, "a@x.test", to, "x");
    ASSERT_FALSE(r) << to;
    EXPECT_EQ(r.error().What(), "smtp: recipient is not a plain address") << to;
  }
  EXPECT_TRUE(server.Drain().empty());
  // The longest plain address passes.
  EXPECT_TRUE(smtp::IsPlainAddress(std::string(247, 'p') + "@x.test"));
  // Bytes above 0x7F are accepted, although DEL itself is refused; three of these letters take two
  // UTF-8 bytes each.
  EXPECT_TRUE(smtp::IsPlainAddress("żółw@x.test"));
}

TEST(SmtpClient, ReportsAnUnreachableServer) {
  std::string addr;
  {
    // Lives just long enough to yield a port on which nothing should listen after the block.
    Server gone({});
    addr = "127.0.0.1:" + std::to_string(gone.port());
  }
  auto r = smtp::SendMail(addr, {"", "u", "p", "127.0.0.1"}, "a@x.test", "b@y.test", "x");
  ASSERT_FALSE(r);
  // Only the prefix is compared, since the reason after it may differ between systems.
  EXPECT_TRUE(r.error().What().starts_with("smtp: connect: ")) << r.error().What();
}

TEST(SmtpClient, GivesUpOnASilentServer) {
  ServerOptions o;
  o.silent = true;
  Server server(o);
  smtp::Options opts;
  opts.reply_timeout = std::chrono::milliseconds(200);
  auto r = smtp::SendMail("127.0.0.1:" + std::to_string(server.port()), {"", "u", "p", "127.0.0.1"},
                          "a@x.test", "b@y.test", "x", opts);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().What(), "smtp: read reply: timed out");
  // The client closed its side, which ended the server's dialogue.
  EXPECT_EQ(server.WaitSessions(1).size(), 1u);
}

}  // namespace
