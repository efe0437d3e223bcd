#pragma once
// The catalogue version shared by the instances on one database (norvo_catalogue_version): a
// reload raises it, and every instance that finds it changed reloads its catalogue.

#include <cstdint>

#include "app/db/db.hpp"
#include "lib/errors/errors.hpp"

namespace langs {

class CatalogueVersion {
 public:
  explicit CatalogueVersion(db::Database db) : db_(std::move(db)) {}

  // The stored version; sql::ErrRecordNotFound when the row is missing.
  errors::Result<uint64_t> Read() const;
  // Raises the stored version by one, in one statement.
  errors::Status Raise() const;

 private:
  db::Database db_;
};

}  // namespace langs
