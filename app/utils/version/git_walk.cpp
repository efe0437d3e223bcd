#include "app/utils/version/git_walk.hpp"

#include <atomic>
#include <optional>
#include <unordered_set>

namespace version {
namespace {

constexpr std::size_t kAbbrevLength = 7;

using Ancestry = std::unordered_set<git::Oid, git::OidHash>;

enum class Join { kYes, kNo, kUnreadable };

// Follows first parents from start until a commit of the ancestry; start must itself be a commit
// (an annotated tag object is not followed to its commit).
Join joinsAncestry(const git::Repository& repo, const git::Oid& start, const Ancestry& ancestry) {
  std::optional<git::Oid> current = start;
  while (current) {
    if (ancestry.contains(*current)) return Join::kYes;
    auto parent = repo.FirstParent(*current);
    if (!parent) {
      bool not_commit = parent.error().Code() == git::kErrNotACommit && *current == start;
      return not_commit ? Join::kNo : Join::kUnreadable;
    }
    current = *parent;
  }
  return Join::kNo;
}

std::atomic<uint64_t> walks_done{0};

}  // namespace

std::string abbreviate(const git::Oid& id) { return id.Hex().substr(0, kAbbrevLength); }

uint64_t walksDone() { return walks_done.load(std::memory_order_relaxed); }

WalkOutcome walkHistory(const git::Repository& repo, const git::Oid& head,
                        const std::vector<git::Reference>& tags) {
  walks_done.fetch_add(1, std::memory_order_relaxed);
  std::string abbrev = abbreviate(head);
  WalkOutcome out{{abbrev, abbrev}, true};

  auto parent = repo.FirstParent(head);
  if (!parent) {
    out.lasting = parent.error().Code() == git::kErrNotACommit;
    return out;
  }
  Ancestry ancestry{head};
  for (std::optional<git::Oid> next = *parent; next;) {
    ancestry.insert(*next);
    auto up = repo.FirstParent(*next);
    if (!up) {
      out.lasting = false;
      break;
    }
    next = *up;
  }

  const git::Reference* best = nullptr;
  for (const git::Reference& tag : tags) {
    if (!tag.target) continue;  // symbolic: does not point directly at a commit
    Join join = joinsAncestry(repo, *tag.target, ancestry);
    if (join == Join::kUnreadable) out.lasting = false;
    if (join != Join::kYes) continue;
    // All names share the prefix, so comparing them whole is comparing the tag names.
    if (best == nullptr || tag.name > best->name) best = &tag;
  }
  if (best != nullptr) out.info.first = best->name.substr(kTagPrefix.size());
  return out;
}

}  // namespace version
