#pragma once
// Throw-away git repositories for tests, driven through the git command line with a fixed
// identity and no user or system configuration.

#include <filesystem>
#include <string>
#include <string_view>

namespace testgit {

// A fresh temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A repository with a working tree, initialised on branch "main".
class ScratchRepo {
 public:
  ScratchRepo();

  const std::filesystem::path& Dir() const { return dir_.Path(); }
  // Runs "git <args>" in the working tree and returns its trimmed output; a failure throws.
  std::string Git(std::string_view args) const;
  // Makes an empty commit on the current branch and returns its full id.
  std::string Commit(std::string_view message) const;

 private:
  TempDir dir_;
};

// Runs a shell command; throws with its output when it fails.
std::string Run(const std::string& command);

// Switches the process's working directory for one scope.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace testgit
