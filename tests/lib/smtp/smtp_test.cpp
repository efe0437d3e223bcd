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

// Generated on first use and shared by the tests of this process. The static object also keeps the
// file paths valid for callers that hold a reference.
const smtptest::TestPki& Pki() {
  static const smtptest::TestPki pki = smtptest::MakeTestPki();
  return pki;
}

// The expected AUTH PLAIN line of the plain delivery test encodes this value together with the
// user name "user"; changing either means changing that line too.
constexpr std::string_view kPassword = "s3cret-pass";

// Both ends of one delivery: what the client reported and what the server recorded. The sessions
// are held by value because the server is gone once Send returns.
struct Delivery {
  errors::Status result;
  std::vector<Session> sessions;
};

// Sends one fixed message through a stand-in made from `options`, logging in as `user` when
// it is not empty.
Delivery Send(const ServerOptions& options, std::string host = "127.0.0.1",
              std::string auth_host = "", std::string_view to = "to@example.test",
              std::string_view msg = "Subject: hi\r\n\r\nbody\r\n", std::string user = "user") {
  Server server(options);
  // An empty auth_host stands for the host being connected to; a different one lets a test provoke
  // the host name check.
  smtp::PlainAuth auth{"", std::move(user), std::string(kPassword),
                       auth_host.empty() ? host : auth_host};
  smtp::Options opts;
  opts.ca_file = Pki().ca_file;
  std::string addr = host + ":" + std::to_string(server.port());
  // The client has finished before the server is asked for its session, so both describe the same
  // completed attempt.
  Delivery d{smtp::SendMail(addr, auth, "from@example.test", to, msg, opts), {}};
  d.sessions = server.WaitSessions(1);
  return d;
}

// Compares the start only, because recorded commands include their arguments: "AUTH" finds "AUTH
// PLAIN ...". The comparison is case-sensitive.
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
  // A bare LF becomes CRLF, a missing final line end is added, and a dot is doubled only at the
  // start of a line: "..y" turns into "...y" while "a.b" stays. A lone CR passes through, and an
  // empty message is just the terminating dot line.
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
  bool last = true;
  // A hyphen after the code announces more lines and a space marks the last one. Both calls fill
  // the same Reply, which is why Text() shows the code once followed by the joined lines.
  ASSERT_TRUE(smtp::ParseReplyLine("250-first", reply, last));
  EXPECT_FALSE(last);
  ASSERT_TRUE(smtp::ParseReplyLine("250 second part", reply, last));
  EXPECT_TRUE(last);
  EXPECT_EQ(reply.Text(), "250 first\nsecond part");

  // In turn: empty, too short for a code, a code with a letter in it, and a separator that is
  // neither space nor hyphen.
  for (std::string_view bad : {"", "25", "2x0 text", "250+text"}) {
    smtp::Reply r;
    EXPECT_FALSE(smtp::ParseReplyLine(bad, r, last)) << bad;
  }
  // The Reply remembers 250 from its first line, so a continuation with another code is refused.
  smtp::Reply changed;
  ASSERT_TRUE(smtp::ParseReplyLine("250-a", changed, last));
  EXPECT_FALSE(smtp::ParseReplyLine("550 b", changed, last));
}

TEST(SmtpClient, DeliversOverPlainLocalConnection) {
  // The message combines a leading dot, a bare LF and a missing final line end, so the recorded
  // data shows the encoder's work on the wire, with the doubled dot and the terminator still in
  // it.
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
  // The explicit length 6 counts both NUL bytes around "user"; without it the string would end at
  // the first NUL and be empty.
  EXPECT_EQ(s.auth_plain, std::string("\0user\0", 6) + std::string(kPassword));
  EXPECT_EQ(s.data, "Subject: x\r\n\r\n..dot\r\nbare LF\r\nend\r\n.\r\n");
  EXPECT_FALSE(s.tls);
}

TEST(SmtpClient, FallsBackToHeloWithoutTlsOrAuth) {
  ServerOptions o;
  o.refuse_ehlo = true;
  // The user name is left empty because a HELO session offers no extensions and a login would
  // fail.
  auto d = Send(o, "127.0.0.1", "", "to@example.test", "x", "");
  ASSERT_TRUE(d.result) << d.result.error().What();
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
  // The message is plain ASCII in each case, so the parameters follow what the server announces
  // and not the content.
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

// AUTH is for a configured user name only: a relay that offers none takes mail without it, and a
// user name that cannot be used fails before anything is sent.
TEST(SmtpClient, LogsInOnlyWithAUserName) {
  struct Case {
    std::string user;
    bool offered, helo_only;
    std::string want;  // the error, or "" for a delivery
  };
  const std::string unusable =
      "smtp: server doesn't support AUTH, and a user name is set to log in with";
  // Without a user name, delivery works whether or not AUTH is offered. With one, a server that
  // leaves AUTH out and one that only speaks HELO lead to the same error.
  const Case cases[] = {
      {"", false, false, ""},
      {"", true, false, ""},
      {"", false, true, ""},
      {"user", true, false, ""},
      {"user", false, false, unusable},
      {"user", false, true, unusable},
  };
  for (const auto& c : cases) {
    ServerOptions o;
    o.auth = c.offered;
    o.refuse_ehlo = c.helo_only;
    auto d = Send(o, "127.0.0.1", "", "to@example.test", "x", c.user);
    // Reads like "user/01": AUTH not offered, HELO only.
    const std::string label =
        c.user + "/" + std::to_string(c.offered) + std::to_string(c.helo_only);
    // The connection is made even where the login cannot work, since the client learns the
    // server's extensions only from its answer; at() throws if no session was recorded.
    const Session& s = d.sessions.at(0);
    EXPECT_EQ(Sent(s, "AUTH"), !c.user.empty() && c.offered) << label;
    if (c.want.empty()) {
      ASSERT_TRUE(d.result) << label << ": " << d.result.error().What();
      EXPECT_FALSE(s.data.empty()) << label;
    } else {
      ASSERT_FALSE(d.result) << label;
      EXPECT_EQ(d.result.error().What(), c.want) << label;
      // A login that is impossible must not turn into a delivery without one.
      EXPECT_FALSE(Sent(s, "MAIL")) << label;
    }
  }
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
    auto d = Send(o, c.host, c.auth_host);
    ASSERT_FALSE(d.result) << c.want;
    EXPECT_EQ(d.result.error().What(), c.want);
    EXPECT_FALSE(Sent(d.sessions.at(0), "AUTH")) << c.want;
    // Looks at the decoded credentials as well as the command list, so they count as sent however
    // they arrived.
    EXPECT_TRUE(d.sessions.at(0).auth_plain.empty());
    EXPECT_FALSE(Sent(d.sessions.at(0), "MAIL")) << c.want;
  }
}

TEST(SmtpClient, StartsTlsWithAVerifiedCertificate) {
  // The certificate has to be valid for the DNS name as well as for the IP address.
  for (std::string host : {"localhost", "127.0.0.1"}) {
    ServerOptions o;
    o.starttls = true;
    o.cert_file = Pki().server.cert_file;
    o.key_file = Pki().server.key_file;
    auto d = Send(o, host);
    ASSERT_TRUE(d.result) << host << ": " << d.result.error().What();
    const Session& s = d.sessions.at(0);
    EXPECT_TRUE(s.tls);
    // The second EHLO is required: what the server announced before TLS was unprotected and must
    // be asked for again.
    std::vector<std::string> want = {"EHLO localhost", "STARTTLS", "EHLO localhost"};
    // Only the first three commands are compared here; the login and the data are checked
    // separately below.
    EXPECT_EQ(std::vector(s.commands.begin(), s.commands.begin() + 3), want);
    EXPECT_TRUE(Sent(s, "AUTH PLAIN"));
    EXPECT_FALSE(s.data.empty());
  }
}

TEST(SmtpClient, StopsWhenTheCertificateDoesNotVerify) {
  // One certificate comes from an unknown authority, the other is issued for a different name.
  // Either one must end the attempt.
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
    // Nothing follows STARTTLS, so the client neither goes on in plain text nor sends its login.
    EXPECT_EQ(s.commands.back(), "STARTTLS");
  }
}

TEST(SmtpClient, RefusedCommandCarriesServerReply) {
  ServerOptions o;
  o.rcpt_reply = "550 5.1.1 no such user";
  auto d = Send(o);
  ASSERT_FALSE(d.result);
  EXPECT_EQ(d.result.error().What(), "550 5.1.1 no such user");
  // With its only recipient refused, the client must not go on to send the message.
  EXPECT_FALSE(Sent(d.sessions.at(0), "DATA"));
}

// A server's text goes into log lines and the queue's rows: the addresses it names are taken out,
// the code and the rest kept.
TEST(SmtpClient, RepliesLoseTheAddressesTheyName) {
  struct Case {
    std::string to, reply, want;
  };
  // Mixed-case spelling in a reply has to match this lower-case address too.
  const std::string to = "secret.person@example.net";
  // The recipient is found regardless of case, and the sender and unrelated addresses are replaced
  // as well. Punctuation around an address survives, such as the dots in "[address]... User
  // unknown". The last case shows that a malformed line quoted inside the client's own error is
  // treated the same way.
  const Case cases[] = {
      {to, "450 4.2.0 <secret.person@example.net>: Recipient address rejected",
       "450 4.2.0 <[address]>: Recipient address rejected"},
      {to, "550 5.1.1 Secret.Person@EXAMPLE.net... User unknown",
       "550 5.1.1 [address]... User unknown"},
      {to, "550 5.7.1 other.person@example.org said so", "550 5.7.1 [address] said so"},
      {to, "550-<secret.person@example.net> and from@example.test\r\n550 both refused",
       "550 <[address]> and [address]\nboth refused"},
      // Characters that end an address elsewhere, and one the server spelled otherwise.
      {"a(b)c@example.net", "553 a(b)c@example.net: bad, and \"a(b)c\"@example.net too",
       "553 [address]: bad, and [address] too"},
      {"żółw@example.net", "550 <żółw@example.net> unknown", "550 <[address]> unknown"},
      {to, "hello secret.person@example.net", "smtp: malformed reply \"hello [address]\""},
  };
  for (const auto& c : cases) {
    ServerOptions o;
    o.rcpt_reply = c.reply;
    auto d = Send(o, "127.0.0.1", "", c.to);
    ASSERT_FALSE(d.result) << c.reply;
    EXPECT_EQ(d.result.error().What(), c.want);
  }
}

// The server's 250 to the end of the data delivered the message, whatever QUIT then gets.
TEST(SmtpClient, AnAcceptedMessageIsSentWhateverQuitGets) {
  smtp::Options opts;
  // Kept short because the stalled QUIT has to run into this timeout before SendMail can return.
  opts.command_timeout = std::chrono::milliseconds(100);
  for (std::string quit : {"500 5.5.1 what?", "", "stall"}) {
    ServerOptions o;
    o.quit_reply = quit;
    if (quit == "stall") o.stall_on = "QUIT";
    Server server(o);
    // The empty login means no AUTH step, which keeps the test to the delivery and what follows
    // it.
    auto r = smtp::SendMail("127.0.0.1:" + std::to_string(server.port()), {}, "a@x.test",
                            "b@y.test", "x", opts);
    EXPECT_TRUE(r) << quit << ": " << r.error().What();
    EXPECT_FALSE(server.WaitSessions(1).at(0).data.empty()) << quit;
  }
}

TEST(SmtpClient, RejectsLineBreaksBeforeConnecting) {
  // A working server is up, so the empty Drain() at the end shows that the client did not connect,
  // rather than that it could not.
  Server server({});
  std::string addr = "127.0.0.1:" + std::to_string(server.port());
  smtp::PlainAuth auth{"", "u", "p", "127.0.0.1"};
  // The first recipient would smuggle in a second RCPT command; the others show that a single LF
  // or CR is enough for a refusal, in the sender as well as in the recipient.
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
  // Apart from the length, an address fails for brackets, spaces, control characters including NUL
  // and DEL, a missing or repeated "@", or an empty side. The NUL case passes its length of 10 so
  // that the bytes after the NUL are kept.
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
  // The longest entry is 248 + 7 = 255 bytes; one byte less, 254, is accepted below.
  for (const std::string& to : refused) {
    auto r = smtp::SendMail(addr, {"", "u", "p", "127.0.0.1"}, "a@x.test", to, "x");
    ASSERT_FALSE(r) << to;
    EXPECT_EQ(r.error().What(), "smtp: recipient is not a plain address") << to;
  }
  EXPECT_TRUE(server.Drain().empty());
  // The longest plain address passes.
  EXPECT_TRUE(smtp::IsPlainAddress(std::string(247, 'p') + "@x.test"));
  // Plain does not mean ASCII: UTF-8 letters are allowed in the local part.
  EXPECT_TRUE(smtp::IsPlainAddress("żółw@x.test"));
}

TEST(SmtpClient, ReportsAnUnreachableServer) {
  std::string addr;
  {
    // Started only to obtain a port that was just in use. The inner scope destroys the server, so
    // nothing listens there when the client connects.
    Server gone({});
    addr = "127.0.0.1:" + std::to_string(gone.port());
  }
  auto r = smtp::SendMail(addr, {"", "u", "p", "127.0.0.1"}, "a@x.test", "b@y.test", "x");
  ASSERT_FALSE(r);
  // The system's own reason follows the prefix and is left open.
  EXPECT_TRUE(r.error().What().starts_with("smtp: connect: ")) << r.error().What();
}

TEST(SmtpClient, GivesUpOnASilentServer) {
  ServerOptions o;
  o.silent = true;
  Server server(o);
  smtp::Options opts;
  // Set well below a normal wait, and repeated in the expected error to show that this setting was
  // the one applied.
  opts.greeting_timeout = std::chrono::milliseconds(200);
  auto r = smtp::SendMail("127.0.0.1:" + std::to_string(server.port()), {"", "u", "p", "127.0.0.1"},
                          "a@x.test", "b@y.test", "x", opts);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().What(), "smtp: greeting: timed out after 200 ms");
  // The client closed its side, which ended the server's dialogue.
  EXPECT_EQ(server.WaitSessions(1).size(), 1u);
}

// Each step waits as long as its own setting says (every setting differs, so the error names the
// one that applied); only a wait after the final dot leaves the message possibly delivered.
TEST(SmtpClient, EachStepHasItsOwnWait) {
  using std::chrono::milliseconds;
  smtp::Options opts;
  opts.greeting_timeout = milliseconds(101);
  opts.command_timeout = milliseconds(102);
  opts.data_timeout = milliseconds(103);
  opts.block_timeout = milliseconds(104);
  opts.final_timeout = milliseconds(105);
  struct Case {
    std::string stall_on, want;
  };
  // MAIL and RCPT share the command timeout, while DATA has its own. "354" stalls after the
  // go-ahead, while the message is being written, and "." after the final dot.
  const Case cases[] = {
      {"greeting", "smtp: greeting: timed out after 101 ms"},
      {"MAIL", "smtp: MAIL FROM: timed out after 102 ms"},
      {"RCPT", "smtp: RCPT TO: timed out after 102 ms"},
      {"DATA", "smtp: DATA: timed out after 103 ms"},
      {"354", "smtp: message: timed out after 104 ms"},
      {".", "smtp: maybe delivered: end of data: timed out after 105 ms"},
  };
  // Large enough to fill the connection's buffers when the server stops reading.
  const std::string big = "Subject: big\r\n\r\n" + std::string(size_t{64} << 20, 'x');
  for (const auto& c : cases) {
    ServerOptions o;
    // A missing greeting is its own server option; the remaining cases go by stall_on.
    o.silent = c.stall_on == "greeting";
    o.stall_on = c.stall_on;
    Server server(o);
    bool ending_asked = false;
    // The assignment inside the return both records that the question was asked and answers yes.
    const smtp::Watch watch{.may_end_data = [&] { return ending_asked = true; }, .accepted = {}};
    // Only the "354" case needs the 64 MiB message: a short one would fit into the socket buffers,
    // the write would not block, and the block timeout would not be reached.
    auto r =
        smtp::SendMail("127.0.0.1:" + std::to_string(server.port()), {}, "a@x.test", "b@y.test",
                       c.stall_on == "354" ? std::string_view(big) : "x", opts, watch);
    ASSERT_FALSE(r) << c.want;
    EXPECT_EQ(r.error().What(), c.want);
    // Up to the final dot the server cannot have accepted the message, so a retry cannot duplicate
    // it; after the dot the outcome is unknown.
    EXPECT_EQ(errors::Is(r.error(), smtp::ErrMaybeDelivered), c.stall_on == ".") << c.want;
    // The hook runs only once the whole message has been written, so the stall during the message
    // must not reach it.
    EXPECT_EQ(ending_asked, c.stall_on == ".") << c.want;
  }
}

// The watch sees the end of the data asked for and the acceptance; a "no" keeps the final dot
// back, so the server never has the whole message.
TEST(SmtpClient, TheWatchDecidesOnTheFinalDot) {
  for (bool end : {true, false}) {
    Server server({});
    int accepted = 0;
    // Counts the calls instead of setting a flag, so a second report of the same acceptance would
    // fail the test.
    const smtp::Watch watch{.may_end_data = [&] { return end; }, .accepted = [&] { ++accepted; }};
    auto r = smtp::SendMail("127.0.0.1:" + std::to_string(server.port()), {}, "a@x.test",
                            "b@y.test", "Subject: x\r\n\r\nbody", {}, watch);
    const Session s = server.WaitSessions(1).at(0);
    EXPECT_EQ(accepted, end ? 1 : 0);
    if (end) {
      ASSERT_TRUE(r) << r.error().What();
      EXPECT_TRUE(s.data.ends_with("\r\n.\r\n"));
    } else {
      ASSERT_FALSE(r);
      // A separate error lets the caller tell its own refusal from a server's, and from a delivery
      // whose outcome is unknown.
      EXPECT_TRUE(errors::Is(r.error(), smtp::ErrHeldBack));
      EXPECT_TRUE(s.data.empty());  // the stand-in never saw the end of the data
    }
  }
}

}  // namespace
