#pragma once
// Runs an App's listener on an ephemeral loopback port for the duration of a test.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "lib/http/http.hpp"

namespace http_test {

class Serving {
 public:
  // `setup` registers the routes; it runs before the listener opens.
  template <class Setup>
  explicit Serving(Setup setup, http::Config cfg = {}) {
    std::promise<uint16_t> bound;
    auto port = bound.get_future();
    cfg.on_listen = [&bound](uint16_t p) { bound.set_value(p); };
    if (cfg.loops == 0) cfg.loops = 3;
    app_ = std::make_unique<http::App>(std::move(cfg));
    setup(*app_);
    thread_ = std::thread([this] { listened_ = app_->Listen("127.0.0.1:0"); });
    if (port.wait_for(std::chrono::seconds(5)) == std::future_status::ready) port_ = port.get();
  }
  ~Serving() { Stop(std::chrono::seconds(5)); }

  uint16_t port() const { return port_; }
  http::App& app() { return *app_; }

  // Shuts down and waits for Listen to return; the shutdown's own result.
  http::Result Stop(std::chrono::milliseconds deadline) {
    if (!thread_.joinable()) return {};
    auto stopped = app_->ShutdownWithTimeout(deadline);
    thread_.join();
    return stopped;
  }
  const http::Result& listened() const { return listened_; }

 private:
  std::unique_ptr<http::App> app_;
  std::thread thread_;
  uint16_t port_ = 0;
  http::Result listened_;
};

}  // namespace http_test
