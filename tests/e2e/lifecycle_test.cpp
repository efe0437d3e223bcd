// Start-up and shutdown of the real binary under signals.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "tests/e2e/norvo_process.hpp"
#include "tests/support/http_client/http_client.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Runs the real process through start-up, failed start-up and shutdown, and judges it by exit
// status, stderr and what clients see. Tests that need a serving process use Service::Start, which
// returns once the port accepts connections; those that expect start-up to fail call StartNorvo
// directly, since that wait does not suit them. Signals follow a log line or a short pause, so
// that the state under test is reached first.
size_t Position(const std::string& text, const std::string& line) { return text.find(line); }

TEST(Lifecycle, StartLinesThenCleanExitOnSigterm) {
  ScratchDir dir;
  Service s = Service::Start(dir.path());
  const std::string address = "127.0.0.1:" + std::to_string(s.port);
  // An open port does not prove that the start lines are written, so wait for the last of them
  // before asking for the shutdown.
  ASSERT_TRUE(s.process->WaitFor(proctest::Stream::kStderr, "OpenAPI JSON available", 10s));
  s.process->Signal(SIGTERM);
  auto status = s.process->Wait(5s);
  ASSERT_TRUE(status.has_value()) << "still running after SIGTERM";
  EXPECT_EQ(status->code, 0);

  const std::string err = s.process->Stderr();
  const std::string lines[] = {
      "Warning: Failed to load translations on startup: ",
      "Starting server on " + address + "\n",
      "Swagger UI available at http://" + address + "/swagger/index.html\n",
      "OpenAPI JSON available at http://" + address + "/openapi.json\n",
      "Shutting down server...\n",
      "Server exited cleanly\n",
  };
  size_t last = 0;
  for (const std::string& line : lines) {
    size_t at = Position(err, line);
    // This check must come before the order check: npos is the largest size_t, so a missing line
    // would pass the comparison with last.
    ASSERT_NE(at, std::string::npos) << line << "\n" << err;
    EXPECT_GE(at, last) << line;
    last = at;
  }
  EXPECT_NE(err.find("ERROR ⚠️ No connection to database was possible to establish error="),
            std::string::npos)
      << err;
}

TEST(Lifecycle, PortTakenEndsTheProcessWithStatus1) {
  // Hold the port with a listening socket of our own.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const uint16_t port = ntohs(addr.sin_port);

  ScratchDir dir;
  proctest::Process p = StartNorvo(BaseEnv(port), dir.path());
  auto status = p.Wait(20s);
  // The socket is held until the service has given up, or the port could become free during its
  // start. Closing it before the assertions keeps a failing one from leaking it.
  close(fd);
  ASSERT_TRUE(status.has_value()) << "kept running without a listener";
  EXPECT_EQ(status->code, 1);
  const std::string err = p.Stderr();
  EXPECT_NE(err.find("Server stopped: "), std::string::npos) << err;
  EXPECT_NE(err.find("Failed to start server: "), std::string::npos) << err;
}

// A request whose head is complete and whose body is still arriving keeps the shutdown waiting.
http_client::Client OpenPartialRequest(uint16_t port) {
  http_client::Client client(port);
  // Announces two body bytes and sends none; a caller can finish the request with "ok". EXPECT is
  // used because ASSERT needs a function returning void.
  EXPECT_TRUE(client.SendRaw("GET /health HTTP/1.1\r\nHost: test\r\nContent-Length: 2\r\n\r\n"));
  // Gives the service time to read the head, so that the caller's signal finds a request in
  // flight.
  std::this_thread::sleep_for(200ms);
  return client;
}

// Neither connection carries a request in flight: one is idle after an answered request, the other
// has sent one byte of a head. Exit with status 0 within 5 seconds shows that neither delays the
// shutdown.
TEST(Lifecycle, HalfSentHeadDoesNotHoldTheShutdown) {
  ScratchDir dir;
  Service s = Service::Start(dir.path());
  http_client::Client idle(s.port);
  ASSERT_TRUE(idle.Do("GET", "/health").has_value());
  http_client::Client half(s.port);
  ASSERT_TRUE(half.SendRaw("G"));
  std::this_thread::sleep_for(200ms);
  s.process->Signal(SIGTERM);
  auto status = s.process->Wait(5s);
  ASSERT_TRUE(status.has_value()) << "still running after SIGTERM";
  EXPECT_EQ(status->code, 0);
  EXPECT_NE(s.process->Stderr().find("Server exited cleanly"), std::string::npos);
  EXPECT_TRUE(half.PeerClosed());
}

// The two missing body bytes never come, so the service has to stop waiting by itself. The 20
// seconds here only need to outlast its own limit.
TEST(Lifecycle, RequestHeldPastTheLimitFailsTheShutdown) {
  ScratchDir dir;
  Service s = Service::Start(dir.path());
  http_client::Client client = OpenPartialRequest(s.port);
  s.process->Signal(SIGINT);
  auto status = s.process->Wait(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 1);
  const std::string err = s.process->Stderr();
  EXPECT_NE(err.find("Shutdown error: "), std::string::npos) << err;
  EXPECT_EQ(err.find("Server exited cleanly"), std::string::npos) << err;
}

TEST(Lifecycle, SecondSignalDoesNotCutTheShutdownShort) {
  ScratchDir dir;
  Service s = Service::Start(dir.path());
  http_client::Client client = OpenPartialRequest(s.port);
  s.process->Signal(SIGINT);
  // The first signal must be taken before the next is sent: a second SIGINT would merge with one
  // still pending and test nothing.
  ASSERT_TRUE(s.process->WaitFor(proctest::Stream::kStderr, "Shutting down server...", 5s));
  s.process->Signal(SIGINT);
  s.process->Signal(SIGTERM);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(s.process->Running());

  // The request in flight is still answered, then the process ends cleanly.
  ASSERT_TRUE(client.SendRaw("ok"));
  auto reply = client.Read();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 200);
  auto status = s.process->Wait(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
  EXPECT_NE(s.process->Stderr().find("Server exited cleanly"), std::string::npos);
}

TEST(Lifecycle, OtherSignalsKeepTheirDefaultAction) {
  ScratchDir dir;
  Service s = Service::Start(dir.path());
  ASSERT_TRUE(s.process->WaitFor(proctest::Stream::kStderr, "OpenAPI JSON available", 10s));
  s.process->Signal(SIGUSR1);
  auto status = s.process->Wait(5s);
  if (!status) {
    // Still serving: it must at least still obey SIGTERM.
    s.process->Signal(SIGTERM);
    status = s.process->Wait(5s);
    ADD_FAILURE() << "SIGUSR1 did not end the process";
    ASSERT_TRUE(status.has_value()) << "deaf to SIGTERM after SIGUSR1";
  }
  // A process ended by a signal's default action reports that signal. After the SIGTERM fallback
  // above, this check fails as well.
  EXPECT_EQ(status->signal, SIGUSR1);
}

TEST(Lifecycle, AHostNameIsResolvedToTheAddressListenedOn) {
  ScratchDir dir;
  Service s = Service::Start(dir.path(), {{"SERVER_HOST", "localhost"}});
  ASSERT_TRUE(s.process->WaitFor(proctest::Stream::kStderr, "OpenAPI JSON available", 10s));
  EXPECT_NE(s.process->Stderr().find("Starting server on localhost:" + std::to_string(s.port)),
            std::string::npos);
  auto reply = http_client::Client(s.port).Do("GET", "/health");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 200);
}

TEST(Lifecycle, AHostNameThatDoesNotResolveEndsTheProcessWithStatus1) {
  ScratchDir dir;
  Env env = BaseEnv(proctest::FreePort().value());
  // The .invalid domain is reserved for names that do not resolve, so no real host can make this
  // lookup succeed.
  env.emplace_back("SERVER_HOST", "no-such-host.invalid");
  proctest::Process p = StartNorvo(env, dir.path());
  auto status = p.Wait(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 1);
  EXPECT_NE(
      p.Stderr().find("Server stopped: listen tcp4: lookup no-such-host.invalid: no such host"),
      std::string::npos)
      << p.Stderr();
}

}  // namespace
}  // namespace e2e
