#pragma once
// The upgrade steps of the tables that several instances on one database share: the catalogue
// version (norvo_catalogue_version, one row) that a reload raises so that every instance reloads,
// and the e-mail queue (norvo_email_queue) that any instance sends from.

#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace upgrade {

errors::Status CreateCatalogueVersion(sql::Querier& db);
errors::Status CreateEmailQueue(sql::Querier& db);
errors::Status EmailQueueIndexes(sql::Querier& db);
errors::Status EmailQueueMessageID(sql::Querier& db);

}  // namespace upgrade
