#pragma once
// Headless Chromium driven over the DevTools protocol on a pipe (--remote-debugging-pipe), for
// tests that need a real browser: load a page, evaluate script in it, and see every request the
// page itself made. Each browser gets a new empty profile, removed with it.

#include <sys/types.h>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/errors/errors.hpp"

namespace browser {

// The Chromium program: the NORVO_CHROMIUM setting when set, else "chromium" or
// "chromium-browser" found on PATH.
errors::Result<std::string> FindChromium();

struct Options {
  std::string program;
  // Extra switches, e.g. "--host-resolver-rules=MAP docs.test 127.0.0.1".
  std::vector<std::string> args{};
  // Limit for one command's reply; a browser that stops answering fails the call, never hangs.
  std::chrono::milliseconds reply_limit = std::chrono::seconds(30);
};

class Chromium {
 public:
  static errors::Result<std::unique_ptr<Chromium>> Launch(Options options);
  ~Chromium();  // kills the browser and removes its profile
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

  // Attaches to the browser's first page; later page commands go to it.
  errors::Status AttachToPage();
  // Sends a command (to the attached page unless `browser_level`) and returns its result.
  errors::Result<boost::json::object> Call(std::string_view method, boost::json::object params = {},
                                           bool browser_level = false);
  // Evaluates a script expression in the page and returns its value.
  errors::Result<boost::json::value> Evaluate(std::string_view expression);
  // The events received so far from the attached page, in order.
  const std::vector<boost::json::object>& PageEvents() const { return page_events_; }
  // The end of the browser's own log (standard output and error), for failure messages.
  std::string LogTail() const;

 private:
  Chromium() = default;
  errors::Status Write(const std::string& message);
  errors::Result<boost::json::object> ReadMessage();

  Options options_;
  pid_t pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  std::string profile_;
  std::string pending_;  // bytes read past the last message
  std::string session_;
  int64_t next_id_ = 1;
  std::vector<boost::json::object> page_events_;
};

}  // namespace browser
