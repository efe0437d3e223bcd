#include "app/utils/version/git_info.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "app/utils/version/git_walk.hpp"
#include "app/utils/version/version.hpp"

namespace version {
namespace {

using GitInfo = std::pair<std::string, std::string>;

// Everything the walk's answer depends on besides object contents, which a git id fixes.
struct RepoState {
  std::string dir;
  git::Oid head;
  std::vector<git::Reference> tags;

  bool operator==(const RepoState&) const = default;
};

// Reading HEAD and the tag references is cheap; the walks are what the cache spares.
class WalkCache {
 public:
  std::optional<GitInfo> Find(const RepoState& state) {
    std::lock_guard lock(mu_);
    for (const auto& [key, info] : entries_) {
      if (key == state) return info;
    }
    return std::nullopt;
  }

  void Store(RepoState state, GitInfo info) {
    std::lock_guard lock(mu_);
    for (const auto& entry : entries_) {
      if (entry.first == state) return;
    }
    if (entries_.size() >= kMaxEntries) entries_.erase(entries_.begin());
    entries_.emplace_back(std::move(state), std::move(info));
  }

 private:
  // A process normally sees one repository state at a time; a few spare entries cover
  // requests racing across a new commit.
  static constexpr std::size_t kMaxEntries = 4;

  std::mutex mu_;
  std::vector<std::pair<RepoState, GitInfo>> entries_;
};

WalkCache& walkCache() {
  static WalkCache cache;
  return cache;
}

GitInfo gitInfo(WalkCache* cache) {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return {};
  auto repo = git::Repository::OpenExact(cwd.string());
  if (!repo) return {};
  auto head = repo->ResolveHead();
  if (!head) return {};
  auto tags = repo->References(kTagPrefix);
  if (!tags) {
    std::string abbrev = abbreviate(*head);
    return {abbrev, abbrev};
  }

  RepoState state{cwd.string(), *head, std::move(*tags)};
  if (cache != nullptr) {
    if (auto hit = cache->Find(state)) return *std::move(hit);
  }
  WalkOutcome out = walkHistory(*repo, state.head, state.tags);
  if (cache != nullptr && out.lasting) cache->Store(std::move(state), out.info);
  return std::move(out.info);
}

}  // namespace

std::pair<std::string, std::string> getGitInfo() { return gitInfo(&walkCache()); }

std::pair<std::string, std::string> freshGitInfo() { return gitInfo(nullptr); }

}  // namespace version
