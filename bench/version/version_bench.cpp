// Cost of naming the checked-out build from a long history: a fresh walk against the cached
// answer, in a repository of 10,000 first-parent commits with tags on and off the main line.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/utils/version/git_info.hpp"
#include "app/utils/version/version.hpp"
#include "lib/git/repository.hpp"
#include "tests/lib/git/scratch_repo.hpp"

namespace {

constexpr int kMainCommits = 10'000;
constexpr int kTagEvery = 200;
constexpr int kSideCommits = 500;
constexpr int kIslandCommits = 1'000;

// One empty commit on branch; a mark (n) lets later commands name it.
void appendCommit(std::string& stream, const char* branch, int n, bool marked) {
  std::string message = fmt::format("{} {}", branch, n);
  stream += fmt::format("commit refs/heads/{}\n", branch);
  if (marked) stream += fmt::format("mark :{}\n", n);
  stream += fmt::format("committer Bench <bench@example.invalid> {} +0000\ndata {}\n{}\n",
                        1'700'000'000 + n, message.size(), message);
}

// main: kMainCommits commits, a tag every kTagEvery; "side" forks early and never merges (its
// tag wins, after a walk of kSideCommits); "island" shares no history, so its tag is walked to
// its root and skipped.
std::string historyStream() {
  std::string stream;
  for (int n = 1; n <= kMainCommits; ++n) {
    appendCommit(stream, "main", n, true);
    if (n % kTagEvery == 0) stream += fmt::format("reset refs/tags/1.{}.0\nfrom :{}\n\n", n, n);
  }
  stream += "reset refs/heads/side\nfrom :100\n\n";
  for (int n = 1; n <= kSideCommits; ++n) appendCommit(stream, "side", n, false);
  stream += "reset refs/tags/9.0-side\nfrom refs/heads/side\n\n";
  for (int n = 1; n <= kIslandCommits; ++n) appendCommit(stream, "island", n, false);
  stream += "reset refs/tags/9.9-island\nfrom refs/heads/island\n\n";
  return stream;
}

class LongHistory {
 public:
  // packed: references in one packed-refs file, as after a clone, rather than one file each.
  explicit LongHistory(bool packed) {
    git::InitLibrary();
    repo_.Git("symbolic-ref HEAD refs/heads/main");
    std::string command = fmt::format("git -C '{}' fast-import --quiet", repo_.Dir().string());
    FILE* pipe = popen(command.c_str(), "w");
    if (pipe == nullptr) throw std::runtime_error("cannot start git fast-import");
    std::string stream = historyStream();
    std::fwrite(stream.data(), 1, stream.size(), pipe);
    if (pclose(pipe) != 0) throw std::runtime_error("git fast-import failed");
    repo_.Git("checkout -q main");
    if (packed) repo_.Git("pack-refs --all");
  }

  const std::filesystem::path& Dir() const { return repo_.Dir(); }

 private:
  testgit::ScratchRepo repo_;
};

const LongHistory& history(const benchmark::State& state) {
  static const LongHistory kLoose(false);
  static const LongHistory kPacked(true);
  return state.range(0) != 0 ? kPacked : kLoose;
}

void BM_FreshWalk(benchmark::State& state) {
  testgit::ScopedCwd cwd(history(state).Dir());
  if (version::freshGitInfo().first != "9.0-side") state.SkipWithError("unexpected answer");
  for (auto _ : state) benchmark::DoNotOptimize(version::freshGitInfo());
}
BENCHMARK(BM_FreshWalk)->ArgName("packed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Cached(benchmark::State& state) {
  testgit::ScopedCwd cwd(history(state).Dir());
  if (version::getGitInfo() != version::freshGitInfo()) state.SkipWithError("cache disagrees");
  for (auto _ : state) benchmark::DoNotOptimize(version::getGitInfo());
}
BENCHMARK(BM_Cached)->ArgName("packed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The working directory is process-wide: one thread switches it, and the loop's start and end
// barriers keep the others inside that window.
void BM_GetInfoCached(benchmark::State& state) {
  std::optional<testgit::ScopedCwd> cwd;
  if (state.thread_index() == 0) cwd.emplace(history(state).Dir());
  const version::BuildValues devel{"(devel)", "", ""};
  for (auto _ : state) benchmark::DoNotOptimize(version::GetInfo(devel));
}
BENCHMARK(BM_GetInfoCached)
    ->ArgName("packed")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Threads(1)
    ->Threads(8);

}  // namespace
