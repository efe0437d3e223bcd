#include "app/utils/version/git_info.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "app/utils/version/git_walk.hpp"
#include "app/utils/version/version.hpp"
#include "lib/async/async.hpp"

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

// Reading HEAD and the tag references is cheap; the walks are what the cache spares. Requests
// that miss the cache for the same state at the same moment share one walk: the first runs it on
// the blocking pool, the others wait for its answer (suspended, when they are request
// coroutines, so their loop goes on serving).
class WalkCache {
 public:
  GitInfo Answer(const git::Repository& repo, const RepoState& state) {
    std::unique_lock lock(mu_);
    if (auto hit = FindLocked(state)) return *std::move(hit);
    for (const auto& flight : flights_) {
      if (flight->state == state) return Join(flight, lock);
    }
    auto flight = std::make_shared<Flight>(state);
    flights_.push_back(flight);
    lock.unlock();

    WalkOutcome out;
    try {
      out = Walk(repo, state);
    } catch (...) {
      Land(*flight, WalkOutcome{{}, false});
      throw;
    }
    Land(*flight, out);
    return std::move(out.info);
  }

 private:
  struct Flight {
    explicit Flight(RepoState s) : state(std::move(s)) {}
    RepoState state;
    GitInfo info;  // written before the waiters are woken
    std::vector<std::shared_ptr<async::Signal>> waiters;
  };

  // Holds the flight by value: the walker drops it from flights_ when it lands.
  GitInfo Join(std::shared_ptr<Flight> flight,  // NOLINT(performance-unnecessary-value-param)
               std::unique_lock<std::mutex>& lock) {
    auto signal = std::make_shared<async::Signal>();
    flight->waiters.push_back(signal);
    lock.unlock();
    signal->Wait();
    return flight->info;
  }

  static WalkOutcome Walk(const git::Repository& repo, const RepoState& state) {
    auto offloaded = async::OnBlocking([&] { return walkHistory(repo, state.head, state.tags); });
    // A full queue is no reason to report a wrong version: walk here, once.
    if (!offloaded) return walkHistory(repo, state.head, state.tags);
    return *std::move(offloaded);
  }

  // Publishes the walk's answer, caches it when it lasts, and wakes the waiters.
  void Land(Flight& flight, const WalkOutcome& out) {
    std::vector<std::shared_ptr<async::Signal>> waiters;
    {
      std::lock_guard lock(mu_);
      std::erase_if(flights_, [&](const auto& f) { return f.get() == &flight; });
      if (out.lasting) StoreLocked(flight.state, out.info);
      flight.info = out.info;
      waiters.swap(flight.waiters);
    }
    for (auto& w : waiters) w->Notify();
  }

  std::optional<GitInfo> FindLocked(const RepoState& state) const {
    for (const auto& [key, info] : entries_) {
      if (key == state) return info;
    }
    return std::nullopt;
  }

  void StoreLocked(const RepoState& state, const GitInfo& info) {
    if (FindLocked(state)) return;
    if (entries_.size() >= kMaxEntries) entries_.erase(entries_.begin());
    entries_.emplace_back(state, info);
  }

  // A process normally sees one repository state at a time; a few spare entries cover
  // requests racing across a new commit.
  static constexpr std::size_t kMaxEntries = 4;

  std::mutex mu_;
  std::vector<std::pair<RepoState, GitInfo>> entries_;
  std::vector<std::shared_ptr<Flight>> flights_;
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
  if (cache != nullptr) return cache->Answer(*repo, state);
  return walkHistory(*repo, state.head, state.tags).info;
}

}  // namespace

std::pair<std::string, std::string> getGitInfo() { return gitInfo(&walkCache()); }

std::pair<std::string, std::string> freshGitInfo() { return gitInfo(nullptr); }

}  // namespace version
