/*
 * Tests how a version name and a commit id are read from the git repository in the working
 * directory, using real scratch repositories driven by git commands. Most tests go through Info(),
 * which enters the repository and compares the cached answer with a fresh walk, so each such check
 * also tests the cache. The last two count walks to show that callers who miss the cache together
 * share a single walk, first with threads and then with coroutines on one loop.
 */
#include "app/utils/version/git_info.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <thread>
#include <vector>

#include "app/utils/version/git_walk.hpp"
#include "app/utils/version/version.hpp"
#include "lib/async/async.hpp"
#include "lib/async/spawn.hpp"
#include "lib/git/repository.hpp"
#include "tests/lib/git/scratch_repo.hpp"

namespace {

using GitInfo = std::pair<std::string, std::string>;

// The expected short id is a fixed seven characters, which is also the form used in place of a
// version when no tag counts.
std::string Abbrev(const std::string& id) { return id.substr(0, 7); }

class GitInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { git::InitLibrary(); }

  // Both the cached and the uncached answer, which must always agree.
  GitInfo InfoAt(const std::filesystem::path& dir) {
    // getGitInfo takes no path and looks in the process's working directory, so the directory is
    // changed for the length of the call.
    testgit::ScopedCwd cwd(dir);
    GitInfo cached = version::getGitInfo();
    EXPECT_EQ(cached, version::freshGitInfo()) << "the cache disagrees with a fresh walk";
    return cached;
  }
  GitInfo Info() { return InfoAt(repo_.Dir()); }

  testgit::ScratchRepo repo_;
};

TEST_F(GitInfoTest, WithoutTagsBothAreTheAbbreviatedHeadId) {
  repo_.Commit("first");
  std::string head = repo_.Commit("second");
  EXPECT_EQ(Info(), GitInfo(Abbrev(head), Abbrev(head)));
}

// Tags compare as bytes and not as version numbers: "1.9.0" and "1.10.0" first differ at their
// third character, and '9' is greater than '1', so 1.9.0 wins although 1.10.0 is nearer to HEAD.
TEST_F(GitInfoTest, ByteWiseGreatestTagWinsNotTheNearest) {
  repo_.Commit("first");
  repo_.Git("tag 1.9.0");
  repo_.Commit("second");
  repo_.Git("tag 1.10.0");
  std::string head = repo_.Commit("third");
  EXPECT_EQ(Info(), GitInfo("1.9.0", Abbrev(head)));
}

// An annotated tag alone gives the same answer as no tag. The lightweight 1.0.0 then wins although
// 2.0.0 is greater, so the annotated one is left out before the comparison.
TEST_F(GitInfoTest, AnnotatedTagsDoNotCount) {
  std::string head = repo_.Commit("first");
  repo_.Git("tag -a -m release 2.0.0");
  EXPECT_EQ(Info(), GitInfo(Abbrev(head), Abbrev(head)));
  repo_.Git("tag 1.0.0");
  EXPECT_EQ(Info().first, "1.0.0");
}

// Both branches fork from root, which is on main's first-parent line. That is enough for their
// tags to count, merged or not, so 4.0-unmerged beats 3.0-merged.
TEST_F(GitInfoTest, TagsOnLinesThatJoinTheFirstParentLineCount) {
  repo_.Commit("root");
  repo_.Git("checkout -q -b merged");
  repo_.Commit("merged work");
  repo_.Git("tag 3.0-merged");
  repo_.Git("checkout -q main");
  repo_.Git("checkout -q -b unmerged");
  repo_.Commit("unmerged work");
  repo_.Git("tag 4.0-unmerged");
  repo_.Git("checkout -q main");
  repo_.Commit("main work");
  repo_.Git("merge -q --no-ff -m merge merged");
  std::string head = repo_.Git("rev-parse HEAD");
  EXPECT_EQ(Info(), GitInfo("4.0-unmerged", Abbrev(head)));

  // A disjoint history never meets the line of HEAD, however great its tag.
  repo_.Git("checkout -q --orphan island");
  repo_.Commit("island");
  repo_.Git("tag 9.9-island");
  repo_.Git("checkout -q main");
  EXPECT_EQ(Info(), GitInfo("4.0-unmerged", Abbrev(head)));
}

// HEAD is moved back to the first commit, so the tag sits on its child. The version comes from
// that tag while the commit stays that of HEAD.
TEST_F(GitInfoTest, TagOnACommitNewerThanHeadCounts) {
  std::string head = repo_.Commit("first");
  repo_.Commit("second");
  repo_.Git("tag 5.0.0");
  repo_.Git("checkout -q --detach HEAD~1");
  EXPECT_EQ(Info(), GitInfo("5.0.0", Abbrev(head)));
}

// Parent directories are not searched: the subdirectory of a tagged repository gives the same
// empty pair as a directory with no repository at all.
TEST_F(GitInfoTest, OnlyTheWorkingDirectoryItselfIsSearched) {
  repo_.Commit("first");
  repo_.Git("tag 1.0.0");
  std::filesystem::create_directory(repo_.Dir() / "sub");
  testgit::TempDir empty;
  EXPECT_EQ(InfoAt(repo_.Dir() / "sub"), GitInfo());
  EXPECT_EQ(InfoAt(empty.Path()), GitInfo());
}

// The repository exists but has no commit yet, so HEAD names a branch that points to nothing.
TEST_F(GitInfoTest, UnbornHeadGivesNothing) { EXPECT_EQ(Info(), GitInfo()); }

// Each step changes one thing the answer depends on: HEAD, the set of tags, or a tag's target.
// Info() after each step fails if the cache still holds the earlier answer.
TEST_F(GitInfoTest, CacheFollowsNewCommitsAndTagChanges) {
  std::string first = repo_.Commit("first");
  repo_.Git("tag 1.0.0");
  EXPECT_EQ(Info(), GitInfo("1.0.0", Abbrev(first)));

  std::string second = repo_.Commit("second");
  EXPECT_EQ(Info(), GitInfo("1.0.0", Abbrev(second)));

  repo_.Git("tag 1.1.0");
  EXPECT_EQ(Info(), GitInfo("1.1.0", Abbrev(second)));

  // Same names, new target: a tag moved off the history no longer counts.
  repo_.Git("checkout -q --orphan island");
  // The orphan commit shares no history with main, so moving 1.1.0 onto it leaves 1.0.0 as the
  // greatest tag that counts.
  repo_.Commit("island");
  repo_.Git("tag -f 1.1.0");
  repo_.Git("checkout -q main");
  EXPECT_EQ(Info(), GitInfo("1.0.0", Abbrev(second)));

  repo_.Git("tag -d 1.0.0");
  EXPECT_EQ(Info(), GitInfo(Abbrev(second), Abbrev(second)));
}

// An answer found while the tagged commit could not be read must not be cached, since the refs are
// the same before and after the object returns and would not reveal the change.
TEST_F(GitInfoTest, AnswerGivenWhileAnObjectWasMissingIsNotKept) {
  std::string head = repo_.Commit("first");
  std::string tagged = repo_.Commit("second");
  repo_.Git("tag 2.0.0");
  repo_.Git("checkout -q --detach HEAD~1");
  // Git stores a loose object under the first two hex digits of its id, in a file named by the
  // rest.
  std::filesystem::path object =
      repo_.Dir() / ".git" / "objects" / tagged.substr(0, 2) / tagged.substr(2);
  std::filesystem::path aside = repo_.Dir() / "aside";
  std::filesystem::rename(object, aside);
  // With the tagged commit out of reach the tag cannot be tied to HEAD's history, so the answer
  // falls back to the abbreviated id.
  EXPECT_EQ(Info(), GitInfo(Abbrev(head), Abbrev(head)));

  std::filesystem::rename(aside, object);
  EXPECT_EQ(Info(), GitInfo("2.0.0", Abbrev(head)));
}

TEST_F(GitInfoTest, ConcurrentCallsAllSeeTheFreshAnswer) {
  repo_.Commit("first");
  repo_.Git("tag 1.0.0");
  std::string head = repo_.Commit("second");
  testgit::ScopedCwd cwd(repo_.Dir());
  // The expected answer is worked out before the walks are counted, so this walk is not in the
  // difference below.
  GitInfo want = version::freshGitInfo();
  ASSERT_EQ(want, GitInfo("1.0.0", Abbrev(head)));

  const uint64_t walks = version::walksDone();
  // Sized before the threads start, so the references they hold stay valid; each thread writes
  // only its own slot.
  std::vector<GitInfo> got(8);
  std::vector<std::thread> threads;
  for (GitInfo& slot : got) {
    threads.emplace_back([&slot] {
      for (int i = 0; i < 20; ++i) slot = version::getGitInfo();
    });
  }
  for (std::thread& t : threads) t.join();
  for (const GitInfo& info : got) EXPECT_EQ(info, want);
  // Eight threads make 160 calls in all, and only the first miss may walk.
  EXPECT_EQ(version::walksDone() - walks, 1u) << "threads that missed together walked apart";
}

TEST_F(GitInfoTest, CoroutinesThatMissTogetherShareOneWalkWithoutHoldingTheirLoop) {
  repo_.Commit("first");
  repo_.Git("tag 1.0.0");
  std::string head = repo_.Commit("second");
  testgit::ScopedCwd cwd(repo_.Dir());

  // One loop thread: the first coroutine walks on the blocking pool; the others, started while
  // it is away, must wait for its answer without blocking the loop (or this never finishes).
  boost::asio::io_context loop;
  const uint64_t walks = version::walksDone();
  std::vector<GitInfo> got;
  int ticks = 0;
  for (int i = 0; i < 16; ++i) {
    async::Spawn(loop.get_executor(), [&] { got.push_back(version::getGitInfo()); });
  }
  // Ticks for as long as answers are outstanding. It can run only if the waiting coroutines give
  // the loop back, and it ends once all 16 answers are in, which lets run() return.
  async::Spawn(loop.get_executor(), [&] {
    while (got.size() < 16) {
      ++ticks;
      async::Sleep(std::chrono::milliseconds(1));
    }
  });
  loop.run();
  EXPECT_EQ(version::walksDone() - walks, 1u);
  ASSERT_EQ(got.size(), 16u);
  for (const GitInfo& info : got) EXPECT_EQ(info, GitInfo("1.0.0", Abbrev(head)));
  EXPECT_GT(ticks, 0);
}

}  // namespace
