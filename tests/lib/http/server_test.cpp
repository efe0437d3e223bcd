#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "lib/http/http.hpp"
#include "tests/lib/http/serving.hpp"
#include "tests/support/http_client/http_client.hpp"

namespace {

using http_client::Client;
using http_test::Serving;

http::Config JsonErrors() {
  http::Config cfg;
  cfg.error_handler = [](http::Ctx& c, const errors::Error& err) {
    int status = err.Code();
    c.Status(status >= 100 && status <= 599 ? status : 500);
    return c.JSON(boost::json::object{{"error", err.What()}});
  };
  return cfg;
}

void Routes(http::App& app) {
  app.Get("/hello", [](http::Ctx& c) { return c.Send("hi " + std::string(c.IP())); });
  app.Post("/echo", [](http::Ctx& c) { return c.Send(std::string(c.Body())); });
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
  EXPECT_TRUE(kept.Read());
}

TEST(Server, PipelinedRequestsAreAnsweredInOrder) {
  Serving s(Routes);
  Client client(s.port());
  ASSERT_TRUE(client.SendRaw(
      "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\none"
      "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\ntwo"));
  auto a = client.Read();
  auto b = client.Read();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->body, "one");
  EXPECT_EQ(b->body, "two");
}

}  // namespace
