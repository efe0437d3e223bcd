#pragma once
// The history walk that names the checked-out commit: the byte-wise greatest tag whose
// first-parent line joins the first-parent line of HEAD.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lib/git/repository.hpp"

namespace version {

inline constexpr std::string_view kTagPrefix = "refs/tags/";

struct WalkOutcome {
  std::pair<std::string, std::string> info;  // version, commit
  // False when an object could not be read: the same refs may give another answer once it can.
  bool lasting = true;
};

// head is what HEAD resolves to; tags are the references under kTagPrefix.
WalkOutcome walkHistory(const git::Repository& repo, const git::Oid& head,
                        const std::vector<git::Reference>& tags);

// How many walks this process has run, for checks and measurements.
uint64_t walksDone();

// The first 7 digits of the id.
std::string abbreviate(const git::Oid& id);

}  // namespace version
