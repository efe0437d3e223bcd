/*
 * Both statements address the one row with id 1, and the increment happens inside the database, so
 * raises from several instances at once are each counted.
 */
#include "app/langs/catalogue_version.hpp"

namespace langs {

errors::Result<uint64_t> CatalogueVersion::Read() const {
  auto row = db_.QueryRow("SELECT `version` FROM `norvo_catalogue_version` WHERE `id` = 1");
  if (!row) return errors::Fail(row.error());
  return (*row)[0].Uint64();
}

errors::Status CatalogueVersion::Raise() const {
  auto done =
      db_.Exec("UPDATE `norvo_catalogue_version` SET `version` = `version` + 1 WHERE `id` = 1");
  if (!done) return errors::Fail(done.error());
  return {};
}

}  // namespace langs
