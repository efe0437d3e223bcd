#pragma once
// The in-memory copy of the language table that the language step reads, so that choosing a
// request's language never waits on the database. It holds the languages that are not deleted,
// by id, and is replaced whole; a failed refresh leaves the last good copy in place.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "app/view/language.hpp"
#include "lib/errors/errors.hpp"

namespace langsService {

class LanguageTable {
 public:
  // A ticket to take before reading the table: a refresh and a reload may overlap, and the copy
  // read later must win even when it arrives first.
  uint64_t Ticket();
  // The languages that are not deleted, read after taking `ticket`; kept in order of id. Dropped
  // when a copy read after a later ticket is already in place.
  void Replace(std::vector<view::Language> languages, uint64_t ticket);

  // The lookups of the language queries, on the copy: the lowest id among the matches, or
  // sql::ErrRecordNotFound. An id or code of 0 or "" matches every language.
  errors::Result<view::Language> ById(uint64_t id) const;
  errors::Result<view::Language> ByISOCode(std::string_view code) const;
  errors::Result<view::Language> Default() const;

  // Time since a copy was last read from the database; none before the first.
  std::optional<std::chrono::nanoseconds> Age() const;

 private:
  using Rows = std::vector<view::Language>;
  template <class Match>
  errors::Result<view::Language> First(Match match) const;

  std::atomic<std::shared_ptr<const Rows>> rows_{std::make_shared<const Rows>()};
  std::atomic<uint64_t> tickets_{0};
  std::mutex replace_mu_;
  uint64_t in_place_ = 0;  // ticket of the copy in rows_, guarded by replace_mu_
  std::atomic<int64_t> read_at_{0};  // steady clock ticks of the last read; 0: never
};

// Whether two language codes are equal as the iso_code column's collation compares them:
// letter case and trailing blanks do not count. Codes are ASCII; other bytes compare exactly.
bool SameISOCode(std::string_view a, std::string_view b);

}  // namespace langsService
