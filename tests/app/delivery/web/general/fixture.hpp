#pragma once
// A working directory of its own and an application with the fixed-content routes, registered
// in the order the service uses, behind an error handler that writes {"error": text}.

#include <unistd.h>

#include <boost/json/object.hpp>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/config/config.hpp"
#include "app/delivery/web/general/general.hpp"
#include "lib/http/http.hpp"

namespace general::testing {

namespace fs = std::filesystem;

// Makes a fresh temporary directory the working directory until destroyed.
class WorkDir {
 public:
  WorkDir() : previous_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "norvo-general-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::current_path(root_);
  }
  ~WorkDir() {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  const fs::path& Root() const { return root_; }

  // Writes content to a path relative to the directory, creating its parents.
  void Write(const fs::path& relative, const std::string& content) const {
    fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

 private:
  fs::path previous_;
  fs::path root_;
};

// The application with the fixed-content routes, as the service registers them.
class Routes {
 public:
  explicit Routes(const config::Config& cfg = {}) : app_(Options()) {
    InitHealth(app_, cfg);
    Favicon(app_, cfg);
    InitRobots(app_);
    InitSwagger(app_, cfg);
    InitBo(app_, cfg);
  }

  http::Response Do(std::string method, std::string target) {
    http::Request request;
    request.method = std::move(method);
    request.target = std::move(target);
    return app_.Test(std::move(request));
  }
  http::Response Get(std::string target) { return Do("GET", std::move(target)); }

 private:
  static http::Config Options() {
    http::Config options;
    options.error_handler = [](http::Ctx& c, const errors::Error& err) -> http::Result {
      int status = err.Code();
      c.Status(status >= 100 && status <= 599 ? status : 500);
      return c.JSON(boost::json::object{{"error", err.What()}});
    };
    return options;
  }

  http::App app_;
};

inline std::string BodyOf(const http::Response& r) { return r.file_body ? *r.file_body : r.body; }

}  // namespace general::testing
