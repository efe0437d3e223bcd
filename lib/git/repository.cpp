#include "lib/git/repository.hpp"

#include <git2.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace git {
namespace {

errors::Error lastError(std::string_view context) {
  const git_error* err = git_error_last();
  return errors::Errorf(
      "{}: {}", context,
      err != nullptr && err->message != nullptr ? err->message : "unknown libgit2 error");
}

struct RefFree {
  void operator()(git_reference* ref) const noexcept { git_reference_free(ref); }
};
struct RefIterFree {
  void operator()(git_reference_iterator* it) const noexcept { git_reference_iterator_free(it); }
};
struct CommitFree {
  void operator()(git_commit* commit) const noexcept { git_commit_free(commit); }
};

}  // namespace

void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { git_libgit2_init(); });
}

void Repository::Closer::operator()(git_repository* repo) const noexcept {
  git_repository_free(repo);
}

errors::Result<Repository> Repository::OpenExact(const std::string& dir) {
  git_repository* raw = nullptr;
  if (git_repository_open_ext(&raw, dir.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
    return errors::Fail(lastError("open repository"));
  }
  Repository repo(raw);
  // libgit2 also accepts the .git folder itself; a repository with a working tree counts only
  // when its .git (folder or link file) is right in dir.
  std::error_code ec;
  if (git_repository_is_bare(raw) == 0 &&
      !std::filesystem::exists(std::filesystem::path(dir) / ".git", ec)) {
    return errors::Fail(errors::Errorf("open repository: no .git in {}", dir));
  }
  return repo;
}

errors::Result<Oid> Repository::ResolveHead() const {
  git_oid id;
  if (git_reference_name_to_id(&id, repo_.get(), "HEAD") != 0) {
    return errors::Fail(lastError("resolve HEAD"));
  }
  return Oid(id.id);
}

errors::Result<std::vector<Reference>> Repository::References(std::string_view prefix) const {
  // A glob keeps libgit2 from reading every other loose reference; the prefix test below still
  // decides, since a glob character in the prefix would widen the match.
  std::string glob = std::string(prefix) + "*";
  git_reference_iterator* raw_iter = nullptr;
  if (git_reference_iterator_glob_new(&raw_iter, repo_.get(), glob.c_str()) != 0) {
    return errors::Fail(lastError("list references"));
  }
  std::unique_ptr<git_reference_iterator, RefIterFree> iter(raw_iter);
  std::vector<Reference> refs;
  for (;;) {
    git_reference* raw_ref = nullptr;
    int rc = git_reference_next(&raw_ref, iter.get());
    if (rc == GIT_ITEROVER) break;
    if (rc != 0) return errors::Fail(lastError("list references"));
    std::unique_ptr<git_reference, RefFree> ref(raw_ref);
    std::string_view name = git_reference_name(ref.get());
    if (!name.starts_with(prefix)) continue;
    Reference out{std::string(name), std::nullopt};
    if (const git_oid* target = git_reference_target(ref.get()); target != nullptr) {
      out.target = Oid(target->id);
    }
    refs.push_back(std::move(out));
  }
  std::ranges::sort(refs, {}, &Reference::name);
  return refs;
}

errors::Result<std::optional<Oid>> Repository::FirstParent(const Oid& id) const {
  git_oid raw_id;
  std::memcpy(raw_id.id, id.Bytes().data(), Oid::kSize);
  git_commit* raw = nullptr;
  if (git_commit_lookup(&raw, repo_.get(), &raw_id) != 0) {
    errors::Error failure = lastError("read commit " + id.Hex());
    // libgit2 reports a kind mismatch like a missing object; look again to tell them apart.
    git_object* other = nullptr;
    if (git_object_lookup(&other, repo_.get(), &raw_id, GIT_OBJECT_ANY) == 0) {
      git_object_free(other);
      return errors::Fail(errors::Error(failure.What(), kErrNotACommit));
    }
    return errors::Fail(failure);
  }
  std::unique_ptr<git_commit, CommitFree> commit(raw);
  if (git_commit_parentcount(commit.get()) == 0) return std::optional<Oid>{};
  return std::optional<Oid>(Oid(git_commit_parent_id(commit.get(), 0)->id));
}

}  // namespace git
