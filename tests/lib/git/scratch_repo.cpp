/*
 * Drives real git repositories for tests through shell commands. A ScratchRepo owns a temporary
 * folder, and each of its git calls is built in Git and executed by Run, which turns a non-zero
 * exit into an exception carrying the output, so a test stops at the first failed step.
 */
#include "tests/lib/git/scratch_repo.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace testgit {

TempDir::TempDir() {
  // mkdtemp overwrites the six X characters in place, so it needs a writable string, and the path
  // is final only after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "norvo-git-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports failure without throwing, which matters inside a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string Run(const std::string& command) {
  std::string full = command + " 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed: " + command);
  std::string out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  int status = pclose(pipe);
  // pclose yields a wait status, not the bare exit code, so only the comparison with zero is
  // meaningful here.
  if (status != 0) throw std::runtime_error(fmt::format("`{}` failed: {}", command, out));
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

ScratchRepo::ScratchRepo() { Git("init -q -b main ."); }

std::string ScratchRepo::Git(std::string_view args) const {
  // mkdtemp paths hold no quote, so single quotes keep the shell from splitting them.
  return Run(fmt::format(
      "GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null git -C '{}' -c user.name=Tester "
      "-c user.email=tester@example.invalid -c commit.gpgsign=false -c tag.gpgsign=false {}",
      Dir().string(), args));
}

std::string ScratchRepo::Commit(std::string_view message) const {
  Git(fmt::format("commit -q --allow-empty -m '{}'", message));
  return Git("rev-parse HEAD");
}

ScopedCwd::ScopedCwd(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  std::filesystem::current_path(saved_, ec);
}

}  // namespace testgit
