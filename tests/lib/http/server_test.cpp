/*
 * Runs a live server on a loopback port and talks to it through real client connections, checking
 * connection reuse, refusals, shutdown, time limits and the connection limit. Most tests start a
 * server from a function that registers routes plus an optional configuration, then send either
 * well-formed requests or raw bytes. Where a request must be in flight at a known moment, the
 * handler signals that it has been entered and the test holds it until it chooses to let go. Such
 * shared state is declared before the server, so it outlives the handlers that refer to it. The
 * timing tests rely on wide gaps between the configured limits and their own waits.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "lib/async/async.hpp"
#include "lib/http/http.hpp"
#include "tests/lib/http/serving.hpp"
#include "tests/support/http_client/http_client.hpp"

namespace {

using http_client::Client;
using http_test::Serving;

// Renders errors as a JSON object with one error member, so tests can compare the status and the
// text of a failure exactly.
http::Config JsonErrors() {
  http::Config cfg;
  cfg.error_handler = [](http::Ctx& c, const errors::Error& err) {
    int status = err.Code();
    // A code that is not a valid HTTP status becomes 500: 404 is kept, while 0 or 700 is replaced.
    c.Status(status >= 100 && status <= 599 ? status : 500);
    return c.JSON(boost::json::object{{"error", err.What()}});
  };
  return cfg;
}

// Routes shared by most tests: one reply of known length, one that returns the request body, and
// one that fails by exception.
void Routes(http::App& app) {
  app.Get("/hello", [](http::Ctx& c) { return c.Send("hi " + std::string(c.IP())); });
  app.Post("/echo", [](http::Ctx& c) { return c.Send(std::string(c.Body())); });
  // The return type is spelled out because a lambda that only throws would be deduced to return
  // void.
  app.Get("/throw", [](http::Ctx&) -> http::Result { throw std::runtime_error("handler fault"); });
}

TEST(Server, KeepAliveServesSeveralRequestsOnOneConnection) {
  Serving s(Routes, JsonErrors());
  ASSERT_NE(s.port(), 0);
  Client client(s.port());
  ASSERT_TRUE(client.Connected());
  for (int i = 0; i < 3; ++i) {
    auto r = client.Do("GET", "/hello");
    ASSERT_TRUE(r) << i;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "hi 127.0.0.1");
    EXPECT_TRUE(r->Has("Date"));
    EXPECT_EQ(r->Header("Content-Length"), "12");
  }
  auto echoed = client.Do("POST", "/echo", {{"Content-Type", "text/plain"}}, "payload");
  ASSERT_TRUE(echoed);
  EXPECT_EQ(echoed->body, "payload");
  // HEAD announces the length GET would send but carries no body. If the server sent one, its
  // bytes would be taken for the start of the next reply.
  auto head = client.Do("HEAD", "/hello");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->Header("Content-Length"), "12");
  // The connection is still usable after a bodyless HEAD reply.
  auto after = client.Do("GET", "/hello");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, "hi 127.0.0.1");
  EXPECT_FALSE(client.PeerClosed(std::chrono::milliseconds(100)));
}

TEST(Server, HonoursConnectionCloseAndHttp10) {
  Serving s(Routes);
  Client closing(s.port());
  auto r = closing.Do("GET", "/hello", {{"Connection", "close"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Header("Connection"), "close");
  EXPECT_TRUE(closing.PeerClosed());

  Client old(s.port());
  ASSERT_TRUE(old.SendRaw("GET /hello HTTP/1.0\r\n\r\n"));
  auto r10 = old.Read();
  ASSERT_TRUE(r10);
  EXPECT_EQ(r10->version, "HTTP/1.0");
  EXPECT_EQ(r10->body, "hi 127.0.0.1");
  EXPECT_TRUE(old.PeerClosed());

  Client kept(s.port());
  ASSERT_TRUE(kept.SendRaw("GET /hello HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
  auto k = kept.Read();
  ASSERT_TRUE(k);
  EXPECT_EQ(k->Header("Connection"), "keep-alive");
  ASSERT_TRUE(kept.SendRaw("GET /hello HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
  // A second reply on the same connection proves it was really kept open, beyond what the header
  // says.
  EXPECT_TRUE(kept.Read());
}

TEST(Server, PipelinedRequestsAreAnsweredInOrder) {
  Serving s(Routes);
  Client client(s.port());
  // Both requests go out in one write, so the server may hold the second while it still answers
  // the first. It must neither drop those bytes nor mix them into the first body, which ends after
  // 3 bytes.
  ASSERT_TRUE(
      client.SendRaw("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\none"
                     "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\ntwo"));
  auto a = client.Read();
  auto b = client.Read();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->body, "one");
  EXPECT_EQ(b->body, "two");
}

TEST(Server, RequestFaultsAnswerThroughTheErrorHandlerThenClose) {
  http::Config cfg = JsonErrors();
  // These headers must also reach replies to requests refused before a route is chosen, such as a
  // malformed request line.
  cfg.reply_headers = {{"X-Content-Type-Options", "nosniff"}};
  Serving s(
      [](http::App& app) {
        Routes(app);
        // Sets the same header as the configuration, to show which of the two wins.
        app.Get("/own", [](http::Ctx& c) {
          c.Set("X-Content-Type-Options", "mine");
          return c.Send("");
        });
      },
      std::move(cfg));
  const std::string big_head(5000, 'a');
  std::string chunked = "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Chunk sizes are hexadecimal: 100000 is 1048576 bytes, so five chunks make 5 MiB. No total is
  // announced, so the limit has to be applied as the chunks add up.
  for (int i = 0; i < 5; ++i) chunked += "100000\r\n" + std::string(0x100000, 'x') + "\r\n";
  chunked += "0\r\n\r\n";
  struct Case {
    std::string name;
    std::string raw;
    int status;
    std::string body;  // expected error text, empty: any
  } cases[] = {
      {"body too large",
       "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(5 << 20) + "\r\n\r\n" +
           std::string(5 << 20, 'x'),
       413, "Request Entity Too Large"},
      {"chunked body too large", chunked, 413, "Request Entity Too Large"},
      {"head too large", "GET /hello HTTP/1.1\r\nHost: x\r\nX-Big: " + big_head + "\r\n\r\n", 431,
       "Request Header Fields Too Large"},
      {"unknown method", "BREW /hello HTTP/1.1\r\nHost: x\r\n\r\n", 501, "Not Implemented"},
      {"malformed request line", "GET /hello HTTX/1.1\r\n\r\n", 400, ""},
      {"bad header", "GET /hello HTTP/1.1\r\nNo colon here\r\n\r\n", 400, ""},
      {"bad content length", "POST /echo HTTP/1.1\r\nContent-Length: zz\r\n\r\n", 400, ""},
  };
  // Each case gets a new connection because the server closes it after a refusal.
  for (const auto& tc : cases) {
    Client client(s.port());
    client.SendRaw(tc.raw);  // the server may answer and close before it has read everything
    auto r = client.Read();
    ASSERT_TRUE(r) << tc.name;
    EXPECT_EQ(r->status, tc.status) << tc.name;
    EXPECT_EQ(r->Header("Content-Type"), "application/json; charset=utf-8") << tc.name;
    EXPECT_EQ(r->Header("X-Content-Type-Options"), "nosniff") << tc.name;
    if (!tc.body.empty()) {
      EXPECT_EQ(r->body, R"({"error":")" + tc.body + R"("})") << tc.name;
    }
    // Cases without an expected text still have to pass through the JSON error handler.
    EXPECT_NE(r->body.find("error"), std::string::npos) << tc.name;
    EXPECT_TRUE(client.PeerClosed()) << tc.name;
  }
  // The server keeps serving after every kind of bad request; a header a step set stays its own.
  Client client(s.port());
  auto r = client.Do("GET", "/hello");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->Header("X-Content-Type-Options"), "nosniff");
  r = client.Do("GET", "/own");
  ASSERT_TRUE(r);
  // Compares the whole list of values, so a configured header added beside the handler's own would
  // fail here.
  EXPECT_EQ(r->All("X-Content-Type-Options"), std::vector<std::string>{"mine"});
}

TEST(Server, BodyUpToTheLimitIsAcceptedAlsoChunkedAndWithContinue) {
  Serving s(Routes);
  Client client(s.port());
  // 4 MiB is accepted, where the 5 MiB body of the previous test is refused with 413.
  const std::string body(4 << 20, 'b');
  auto r = client.Do("POST", "/echo", {{"Expect", "100-continue"}}, body);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body.size(), body.size());
  // Reuses the connection that carried the large body, so leftover bytes of it would spoil this
  // request. The chunks of 3 and 2 bytes must arrive joined as abcde.
  ASSERT_TRUE(
      client.SendRaw("POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                     "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"));
  auto chunked = client.Read();
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->body, "abcde");
}

TEST(Server, TruncatedRequestAndFaultingHandlerDoNotStopTheServer) {
  Serving s(
      [](http::App& app) {
        // Installed ahead of the routes so that it wraps them: the exception from /throw becomes
        // an error, which the error handler then renders with status 500.
        app.Use(http::Recover());
        Routes(app);
      },
      JsonErrors());
  {
    Client truncated(s.port());
    // Announces 100 bytes and sends 5; the client's destructor then closes the connection while
    // the server still expects 95.
    truncated.SendRaw("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nshort");
  }  // closed mid-body
  {
    // This one breaks off inside the request line, before there is a complete head.
    Client truncated(s.port());
    truncated.SendRaw("GET /hel");
  }
  Client client(s.port());
  auto fault = client.Do("GET", "/throw");
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->status, 500);
  EXPECT_EQ(fault->body, R"({"error":"handler fault"})");
  auto next = client.Do("GET", "/hello");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
}

// The first server holds the port for the whole test, so the second bind must fail and Listen must
// return the error instead of blocking.
TEST(Server, ListenReportsABusyAddressAtOnce) {
  Serving s(Routes);
  http::App second;
  auto listened = second.Listen("127.0.0.1:" + std::to_string(s.port()));
  ASSERT_FALSE(listened);
  EXPECT_EQ(listened.error().What(),
            "listen tcp4 127.0.0.1:" + std::to_string(s.port()) + ": bind: address already in use");
  // A port that is not a number is reported through the same result.
  EXPECT_FALSE(second.Listen("127.0.0.1:notaport"));
}

// A route that holds its request, suspended, until released, to have a request in flight.
struct Gate {
  // Guards entered, which a server thread writes and the test thread reads.
  std::mutex mu;
  std::condition_variable cv;
  bool entered = false;
  // Waiting on this suspends the handler without blocking its loop thread, which the single-loop
  // test depends on; a condition variable here would stall that loop.
  async::Signal open;

  // The returned handler keeps a pointer to this gate, so the gate must outlive the server. The
  // tests ensure it by declaring the gate first.
  http::Handler Handler() {
    return [this](http::Ctx& c) {
      {
        std::lock_guard lock(mu);
        entered = true;
        // Entry is announced before the wait on open, so WaitEntered returns while the request is
        // still held.
        cv.notify_all();
      }
      open.Wait();
      return c.Send("released");
    };
  }
  void WaitEntered() {
    std::unique_lock lock(mu);
    // The predicate covers a handler that entered before the test began to wait, whose
    // notification would otherwise be missed.
    cv.wait(lock, [this] { return entered; });
  }
  void Open() { open.Notify(); }
};

TEST(Server, ShutdownLetsTheRequestInFlightFinish) {
  Gate gate;
  Serving s([&](http::App& app) {
    Routes(app);
    app.Get("/slow", gate.Handler());
  });
  // One finished request leaves this connection idle and kept alive, in contrast to the busy one.
  Client idle(s.port());
  ASSERT_TRUE(idle.Do("GET", "/hello"));
  Client busy(s.port());
  ASSERT_TRUE(busy.Send("GET", "/slow"));
  gate.WaitEntered();

  // Stop blocks until the request in flight is done, so the gate has to be opened from another
  // thread. It opens only after the idle connection has been seen to close, which shows that idle
  // clients do not wait for the busy one.
  std::thread releaser([&] {
    // Idle keep-alive connections are closed at once; the busy one waits for its reply.
    EXPECT_TRUE(idle.PeerClosed());
    gate.Open();
  });
  auto stopped = s.Stop(std::chrono::seconds(10));
  releaser.join();
  EXPECT_TRUE(stopped) << (stopped ? "" : stopped.error().What());
  // The reply was sent during shutdown and is read from the socket afterwards.
  auto r = busy.Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "released");
  EXPECT_EQ(r->Header("Connection"), "close");
  EXPECT_TRUE(busy.PeerClosed());
  EXPECT_TRUE(s.listened());
  EXPECT_FALSE(Client(s.port()).Connected());  // no longer accepting
}

// A missed deadline is reported as an error but does not abandon the request, whose client still
// gets its full reply afterwards.
TEST(Server, ShutdownFailsWhenARequestOutlivesTheDeadline) {
  Gate gate;
  Serving s([&](http::App& app) { app.Get("/slow", gate.Handler()); });
  Client busy(s.port());
  ASSERT_TRUE(busy.Send("GET", "/slow"));
  gate.WaitEntered();
  // Nobody opens the gate during these 200 ms, so the deadline is certain to pass.
  auto stopped = s.app().ShutdownWithTimeout(std::chrono::milliseconds(200));
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().What(), "context deadline exceeded");
  // The server keeps draining: once the request is let go, a second attempt succeeds.
  gate.Open();
  EXPECT_TRUE(s.Stop(std::chrono::seconds(10)));
  auto r = busy.Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "released");
}

// Limits a configuration to a single event loop, so that a handler blocking its loop would hold up
// every other connection.
http::Config OneLoop(http::Config cfg = {}) {
  cfg.loops = 1;
  return cfg;
}

TEST(Server, ASuspendedHandlerLeavesItsLoopServingOthers) {
  Gate gate;
  Serving s(
      [&](http::App& app) {
        Routes(app);
        app.Get("/slow", gate.Handler());
      },
      OneLoop());
  Client busy(s.port());
  ASSERT_TRUE(busy.Send("GET", "/slow"));
  // Ensures the handler is already suspended on the loop before the other clients connect.
  gate.WaitEntered();
  // The one loop serves other connections while /slow waits.
  for (int i = 0; i < 3; ++i) {
    Client other(s.port());
    auto r = other.Do("GET", "/hello");
    ASSERT_TRUE(r) << i;
    EXPECT_EQ(r->status, 200);
  }
  gate.Open();
  auto r = busy.Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "released");
}

TEST(Server, ShutdownWaitsForRequestsSuspendedOnTimersAndOffloadPools) {
  // Atomic because handlers increment it on server threads while the test polls it.
  std::atomic<int> entered = 0;
  Serving s(
      [&](http::App& app) {
        app.Get("/sleep", [&](http::Ctx& c) {
          ++entered;
          async::Sleep(std::chrono::milliseconds(300));
          return c.Send("slept");
        });
        app.Get("/offload", [&](http::Ctx& c) -> http::Result {
          ++entered;
          // The sleep blocks a pool thread while the handler stays suspended. The result is either
          // the returned string or an error, so it is checked before use.
          auto done = async::OnBlocking([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return std::string("offloaded");
          });
          return done ? c.Send(*done) : errors::Fail(done.error());
        });
      },
      OneLoop());
  Client sleeping(s.port());
  Client offloaded(s.port());
  ASSERT_TRUE(sleeping.Send("GET", "/sleep"));
  ASSERT_TRUE(offloaded.Send("GET", "/offload"));
  while (entered < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // Both handlers have been entered by now, each with a wait of 300 ms, so shutdown starts with
  // work outstanding on a timer and on a pool. Stopping before that point could close the
  // connections as idle.
  auto stopped = s.Stop(std::chrono::seconds(10));
  EXPECT_TRUE(stopped) << (stopped ? "" : stopped.error().What());
  // Pairs each client with its text so that both replies get the same checks.
  const std::pair<Client*, std::string> expected[] = {{&sleeping, "slept"},
                                                      {&offloaded, "offloaded"}};
  for (const auto& [client, body] : expected) {
    auto r = client->Read();
    ASSERT_TRUE(r) << body;
    EXPECT_EQ(r->body, body);
    EXPECT_EQ(r->Header("Connection"), "close");
  }
}

namespace limits {

// Builds a configuration from the three time limits: for receiving a head, for reading or writing
// data, and for sitting idle between requests.
http::Config Short(std::chrono::milliseconds head, std::chrono::milliseconds io,
                   std::chrono::milliseconds idle) {
  http::Config cfg;
  cfg.header_timeout = head;
  cfg.io_timeout = io;
  cfg.idle_timeout = idle;
  return cfg;
}

using std::chrono::milliseconds;

// Four clients stall at different points: one sends nothing, one trickles its head, one stops
// inside its body after 2 of 10 bytes, and one goes quiet after a complete reply.
TEST(ServerLimits, SilentSlowAndStalledClientsAreClosed) {
  // Limits well above a loaded machine's hiccups, still far below the defaults.
  Serving s(Routes, Short(milliseconds(1000), milliseconds(1000), milliseconds(1000)));
  Client silent(s.port());
  Client trickle(s.port());
  Client stalled_body(s.port());
  ASSERT_TRUE(
      stalled_body.SendRaw("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nab"));
  Client idle(s.port());
  ASSERT_TRUE(idle.Do("GET", "/hello"));

  // A head that arrives a byte at a time never completes in time.
  ASSERT_TRUE(trickle.SendRaw("GET /hello HTTP/1.1\r\nHost: x\r\n"));
  bool trickle_closed = false;
  // At most 50 rounds of about 100 ms give 5 seconds, five times the head limit. The steady bytes
  // show that progress does not extend that limit.
  for (int i = 0; i < 50 && !trickle_closed; ++i) {
    trickle.SendRaw("X");
    trickle_closed = trickle.PeerClosed(milliseconds(100));
  }
  EXPECT_TRUE(trickle_closed);
  EXPECT_TRUE(silent.PeerClosed(std::chrono::seconds(10)));
  EXPECT_TRUE(stalled_body.PeerClosed(std::chrono::seconds(10)));
  EXPECT_TRUE(idle.PeerClosed(std::chrono::seconds(10)));
  // Closed without a reply: nobody would read it.
  EXPECT_FALSE(silent.Read());
  EXPECT_FALSE(stalled_body.Read());
}

// The handler sleeps 1500 ms against limits of 500 ms, and the pause between requests is 1200 ms,
// well under the idle limit of 10 seconds. Both would fail if the head timer kept running after
// its head was complete.
TEST(ServerLimits, NeitherARunningHandlerNorAKeptAliveConnectionIsCutByTheHeadLimit) {
  Serving s(
      [](http::App& app) {
        Routes(app);
        app.Get("/sleep", [](http::Ctx& c) {
          async::Sleep(milliseconds(1500));
          return c.Send("slept");
        });
      },
      Short(milliseconds(500), milliseconds(500), std::chrono::seconds(10)));
  Client client(s.port());
  auto slept = client.Do("GET", "/sleep");
  ASSERT_TRUE(slept);
  EXPECT_EQ(slept->body, "slept");
  // Idle longer than the head limit: the idle limit is the one that counts between requests.
  std::this_thread::sleep_for(milliseconds(1200));
  auto next = client.Do("GET", "/hello");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
}

TEST(ServerLimits, AReaderThatTakesNothingIsCut) {
  Serving s(
      [](http::App& app) {
        // 64 MiB is meant to exceed what the socket buffers can take, so the server's write stalls
        // while the client does not read.
        app.Get("/big", [](http::Ctx& c) { return c.Send(std::string(64 << 20, 'x')); });
      },
      Short(std::chrono::seconds(10), milliseconds(300), std::chrono::seconds(10)));
  Client client(s.port());
  ASSERT_TRUE(client.Send("GET", "/big"));
  // Reading sooner would drain the buffers and let the write go on; 2 seconds is well past the 300
  // ms limit.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // The reply was cut short: the connection ends before its last byte.
  EXPECT_FALSE(client.Read());
}

TEST(ServerLimits, AtTheConnectionLimitTheLongestIdleConnectionMakesRoom) {
  http::Config cfg;
  cfg.max_connections = 3;
  Serving s(Routes, std::move(cfg));
  Client first(s.port()), second(s.port()), third(s.port());
  // A connection turns idle once the server has finished writing, which may come after the client
  // has read the reply: give each time to turn idle, so that idle order is request order.
  for (Client* c : {&first, &second, &third}) {
    ASSERT_TRUE(c->Do("GET", "/hello"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The fourth connection exceeds the limit of 3, so the first, idle for longest, is closed and
  // the other two remain usable.
  Client fourth(s.port());
  auto r = fourth.Do("GET", "/hello");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_TRUE(first.PeerClosed());
  EXPECT_TRUE(second.Do("GET", "/hello"));
  EXPECT_TRUE(third.Do("GET", "/hello"));
}

TEST(ServerLimits, AtTheConnectionLimitTheOldestUnfinishedHeadMakesRoom) {
  http::Config cfg;
  cfg.max_connections = 2;
  Serving s(Routes, std::move(cfg));
  // Still sending their heads, a first: none idle, so the oldest of these gives way.
  Client a(s.port());
  ASSERT_TRUE(a.SendRaw("GET /hello HTTP/1.1\r\n"));
  // The pause fixes which head is older, so that a is the one to give way.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Client b(s.port());
  ASSERT_TRUE(b.SendRaw("GET /hello HTTP/1.1\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Client c(s.port());
  auto r = c.Do("GET", "/hello");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_TRUE(a.PeerClosed());
  // Completes the head that b began earlier, showing that its connection survived and kept the
  // bytes already received.
  ASSERT_TRUE(b.SendRaw("Host: x\r\n\r\n"));
  auto rb = b.Read();
  ASSERT_TRUE(rb);
  EXPECT_EQ(rb->status, 200);
}

TEST(ServerLimits, AtTheConnectionLimitARequestBeingHandledIsNeverGivenUp) {
  // Shared with the handlers below: release is read and written under mu, and all three are
  // declared before the server that uses them.
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  http::Config cfg;
  cfg.max_connections = 2;
  Serving s(
      [&](http::App& app) {
        app.Get("/wait", [&](http::Ctx& c) {
          // The condition variable wait would block a loop thread, so it runs on the pool. If the
          // work could not be run, the reply says queue full and the final check fails.
          auto done = async::OnBlocking([&] {
            std::unique_lock lock(mu);
            cv.wait(lock, [&] { return release; });
          });
          return c.Send(done ? "done" : "queue full");
        });
      },
      std::move(cfg));
  Client a(s.port()), b(s.port());
  ASSERT_TRUE(a.Send("GET", "/wait"));
  ASSERT_TRUE(b.Send("GET", "/wait"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Both heads complete and their handlers running: the new connection is the one refused.
  Client refused(s.port());
  EXPECT_TRUE(refused.PeerClosed());
  {
    // Setting release under the lock keeps a waiter from testing it and then missing the
    // notification.
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  for (Client* c : {&a, &b}) {
    auto r = c->Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "done");
  }
}

}  // namespace limits

// Serves a slice from the middle of a temporary file and checks its length and bytes over a
// connection, for HEAD, and through an in-process call.
TEST(Server, AFileRegionIsSentFromTheFile) {
  char path[] = "/tmp/norvo-region-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string content(3 << 20, '\0');
  // Steps through the alphabet by 7. As 7 and 26 share no factor, the pattern repeats only after
  // 26 bytes, so a region shifted by one byte shows up: offset 100 gives y and offset 101 gives f.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i * 7 % 26);
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
  // The region covers bytes 100 up to 2097257 of 3145728, so it touches neither end of the file,
  // and the odd 5 bytes keep its length off a round block size.
  const uint64_t offset = 100, length = (2 << 20) + 5;
  auto route = [&](http::App& app) {
    app.Get("/file", [&](http::Ctx& c) -> http::Result {
      const int file = open(path, O_RDONLY | O_CLOEXEC);
      if (file < 0) return errors::Fail(errors::New("open failed"));
      // The reply carries an open file with an offset and a length instead of a body; the empty
      // result returned next means success.
      c.response().file_region = {std::make_shared<const http::OpenFile>(file), offset, length};
      return {};
    });
  };
  Serving s(route);
  Client client(s.port());
  auto r = client.Do("GET", "/file");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Header("Content-Length"), std::to_string(length));
  // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 2 MiB.
  EXPECT_TRUE(r->body == content.substr(offset, length));
  auto head = client.Do("HEAD", "/file");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->Header("Content-Length"), std::to_string(length));
  // In-process tests see the same body.
  http::App app;
  // The same registration function is used again, so both apps serve an identical route.
  route(app);
  http::Response tested = app.Test({.method = "GET", .target = "/file"});
  EXPECT_TRUE(tested.body == content.substr(offset, length));
  // Removed only now because the handler opens the path anew for each request, the in-process one
  // included.
  unlink(path);
}

}  // namespace
