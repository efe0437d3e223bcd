#include "lib/git/repository.hpp"

#include <gtest/gtest.h>

#include "tests/lib/git/scratch_repo.hpp"

namespace {

class RepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override { git::InitLibrary(); }

  git::Repository Open() {
    auto repo = git::Repository::OpenExact(repo_.Dir().string());
    if (!repo) throw std::runtime_error(repo.error().What());
    return std::move(*repo);
  }

  testgit::ScratchRepo repo_;
};

TEST_F(RepositoryTest, OpensOnlyExactlyAtTheWorkingTreeRootOrABareRepository) {
  repo_.Commit("root");
  std::filesystem::create_directory(repo_.Dir() / "sub");
  testgit::TempDir bare;
  testgit::Run("git init -q --bare '" + bare.Path().string() + "'");
  testgit::TempDir empty;
  testgit::TempDir linked_parent;
  std::filesystem::path linked = linked_parent.Path() / "linked";
  repo_.Git("worktree add -q -b linked '" + linked.string() + "'");  // .git is a link file there

  struct Case {
    std::filesystem::path dir;
    bool opens;
  } cases[] = {
      {repo_.Dir(), true},           {repo_.Dir() / "sub", false},  // no search upwards
      {repo_.Dir() / ".git", false},  // a working tree must be entered at its root
      {bare.Path(), true},           {linked, true},
      {empty.Path(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(git::Repository::OpenExact(c.dir.string()).has_value(), c.opens) << c.dir;
  }
}

TEST_F(RepositoryTest, HeadOfAnUnbornBranchDoesNotResolve) {
  EXPECT_FALSE(Open().ResolveHead().has_value());
}

TEST_F(RepositoryTest, FirstParentFollowsTheMainLineThroughMerges) {
  std::string root = repo_.Commit("root");
  repo_.Git("checkout -q -b side");
  std::string side = repo_.Commit("side");
  repo_.Git("checkout -q main");
  std::string main_tip = repo_.Commit("main");
  repo_.Git("merge -q --no-ff -m merge side");
  std::string merge = repo_.Git("rev-parse HEAD");

  git::Repository repo = Open();
  auto head = repo.ResolveHead();
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->Hex(), merge);

  auto parent_hex = [&](const git::Oid& id) -> std::string {
    auto parent = repo.FirstParent(id);
    if (!parent) return "error: " + parent.error().What();
    return *parent ? (*parent)->Hex() : "none";
  };
  auto side_ref = repo.References("refs/heads/side");
  ASSERT_TRUE(side_ref.has_value() && side_ref->size() == 1 && side_ref->front().target);
  const git::Oid side_id = *side_ref->front().target;
  EXPECT_EQ(side_id.Hex(), side);

  EXPECT_EQ(parent_hex(*head), main_tip) << "a merge's first parent is the branch merged into";
  EXPECT_EQ(parent_hex(side_id), root);
  auto root_id = repo.FirstParent(side_id);
  ASSERT_TRUE(root_id.has_value() && root_id->has_value());
  EXPECT_EQ(parent_hex(**root_id), "none");
}

TEST_F(RepositoryTest, ListsReferencesUnderAPrefixSortedWithTheirOwnTargets) {
  std::string first = repo_.Commit("first");
  repo_.Git("tag b-light");
  repo_.Git("tag -a -m annotated a-annotated");
  repo_.Git("pack-refs --all");  // packed and loose references must both be seen
  std::string second = repo_.Commit("second");
  repo_.Git("tag c/nested");
  repo_.Git("symbolic-ref refs/tags/d-symbolic refs/heads/main");
  std::string tag_object = repo_.Git("rev-parse refs/tags/a-annotated");

  auto refs = Open().References("refs/tags/");
  ASSERT_TRUE(refs.has_value()) << refs.error().What();
  ASSERT_EQ(refs->size(), 4u);
  std::vector<std::pair<std::string, std::string>> got;
  for (const git::Reference& ref : *refs) {
    got.emplace_back(ref.name, ref.target ? ref.target->Hex() : "");
  }
  std::vector<std::pair<std::string, std::string>> want = {
      {"refs/tags/a-annotated", tag_object},  // the tag object itself, not peeled
      {"refs/tags/b-light", first},
      {"refs/tags/c/nested", second},
      {"refs/tags/d-symbolic", ""},
  };
  EXPECT_EQ(got, want);
  EXPECT_NE(tag_object, first);
}

TEST_F(RepositoryTest, FirstParentRefusesWhatIsNotAReadableCommit) {
  repo_.Commit("first");
  repo_.Git("tag -a -m annotated v1");
  git::Repository repo = Open();
  auto refs = repo.References("refs/tags/");
  ASSERT_TRUE(refs.has_value() && refs->size() == 1 && refs->front().target.has_value());

  auto tag_object = repo.FirstParent(*refs->front().target);
  ASSERT_FALSE(tag_object.has_value());
  EXPECT_EQ(tag_object.error().Code(), git::kErrNotACommit);

  unsigned char raw[git::Oid::kSize];
  std::fill(std::begin(raw), std::end(raw), 0xab);
  auto missing = repo.FirstParent(git::Oid(raw));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Code(), 0) << "a missing object may still arrive";
}

}  // namespace
