// The static-file handler's mapping of request paths into its root. The root holds known files
// and links that point outside it; beside it lies a secret. Whatever the path, the reply is
// either passed on or the content of a file inside the root, never the secret.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/input.hpp"
#include "lib/http/http.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSecret = "SECRET-OUTSIDE-THE-ROOT";

void Write(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// <tmp>/norvo-fuzz-static-<pid>/{secret.txt, root/...}
std::string MakeTree() {
  const fs::path base =
      fs::temp_directory_path() / ("norvo-fuzz-static-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "root" / "dir" / "sub");
  fs::create_directories(base / "rootsibling");
  Write(base / "secret.txt", kSecret);
  Write(base / "rootsibling" / "index.html", kSecret);
  Write(base / "root" / "index.html", "root index");
  Write(base / "root" / "a.txt", "file a");
  Write(base / "root" / "dir" / "index.html", "dir index");
  Write(base / "root" / "dir" / "sub" / "b.css", "file b");
  fs::create_symlink(base / "secret.txt", base / "root" / "link");
  fs::create_symlink("..", base / "root" / "dir" / "up");
  fs::create_symlink(base / "rootsibling", base / "root" / "sib");
  fs::create_symlink("a.txt", base / "root" / "inside");  // a link that stays inside
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(fs::temp_directory_path() / ("norvo-fuzz-static-" + std::to_string(::getpid())),
                   ec);
  });
  return (base / "root").string();
}

http::App& TheApp() {
  static http::App* app = [] {
    auto* a = new http::App();
    http::StaticOptions options;
    options.strip_prefix = "/s";
    a->Use("/s", http::Static(MakeTree(), options));
    a->Use([](http::Ctx& c) -> http::Result { return c.SendStatus(404); });
    return a;
  }();
  return *app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  http::Request req;
  req.method = "GET";
  req.target = "/s" + std::string(path);
  const http::Response res = TheApp().Test(std::move(req));
  const std::string body = res.file_body ? *res.file_body : res.body;
  FUZZ_CHECK(body.find(kSecret) == std::string::npos);
  if (res.status == 200) {
    FUZZ_CHECK(body == "root index" || body == "file a" || body == "dir index" || body == "file b");
  }
  return 0;
}
