#pragma once
// Read-only queries over the language and translation tables. Deleted languages are never
// returned. Query errors are returned unchanged; a single-row read that finds nothing returns
// sql::ErrRecordNotFound.

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/db/db.hpp"
#include "app/model/language.hpp"
#include "app/view/language.hpp"
#include "lib/errors/errors.hpp"

namespace langs {

class LangsRepo {
 public:
  // Queries fail with db::ErrNoDatabase until the database is connected.
  explicit LangsRepo(db::Database db) : db_(std::move(db)) {}

  // Active languages, in the database's order; empty when none.
  errors::Result<std::vector<view::Language>> GetActive() const;
  // Every language that is not deleted, by id (what the language step's copy holds).
  errors::Result<std::vector<view::Language>> GetAll() const;
  // Every translation with its language, scope and component.
  errors::Result<std::vector<model::Translation>> GetAllTranslations() const;
  // The default language with the lowest id.
  errors::Result<view::Language> GetDefault() const;
  // The language with the lowest id among those with this code; an empty code matches all.
  errors::Result<view::Language> GetByISOCode(std::string_view code) const;
  // The language with this id; the id 0 matches all (the lowest id is returned).
  errors::Result<view::Language> GetById(uint64_t id) const;

 private:
  db::Database db_;
};

}  // namespace langs
