#pragma once
// A read-only handle on one git repository, over libgit2. Move-only; closes the repository when
// destroyed. Call InitLibrary() once before using it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/errors/errors.hpp"
#include "lib/git/oid.hpp"

struct git_repository;

namespace git {

// Code of a FirstParent failure whose object exists but is not a commit; any other failure
// (missing or unreadable object) carries code 0, so callers can tell a lasting answer from one
// that may change once the object arrives.
inline constexpr int kErrNotACommit = 1;

// Initialises libgit2 for the whole process; safe to call more than once.
void InitLibrary();

// A reference as stored: symbolic references have no target of their own.
struct Reference {
  std::string name;  // full name, e.g. "refs/tags/1.0.0"
  std::optional<Oid> target;

  bool operator==(const Reference&) const = default;
};

class Repository {
 public:
  // Opens the repository located exactly at dir: dir must hold the .git of a working tree, or be a
  // bare repository itself. Parent directories are never searched.
  static errors::Result<Repository> OpenExact(const std::string& dir);

  // The commit (or other object) id that HEAD finally resolves to.
  errors::Result<Oid> ResolveHead() const;

  // The references whose names start with prefix, sorted byte-wise by name.
  errors::Result<std::vector<Reference>> References(std::string_view prefix) const;

  // The first parent of the commit id, or nullopt for a root commit. Fails when id is not a
  // readable commit; an annotated tag object is not peeled to its commit.
  errors::Result<std::optional<Oid>> FirstParent(const Oid& id) const;

 private:
  struct Closer {
    void operator()(git_repository* repo) const noexcept;
  };
  explicit Repository(git_repository* repo) : repo_(repo) {}

  std::unique_ptr<git_repository, Closer> repo_;
};

}  // namespace git
