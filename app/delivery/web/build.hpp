#pragma once
// The composition root: the one place where the service is put together. Build makes every
// service, handler and background task in start-up order and hands the route table to Setup,
// so the whole service reads on one screen (build.cpp).

#include <memory>

#include "app/db/db.hpp"
#include "app/delivery/web/server.hpp"
#include "app/housekeeping/housekeeping.hpp"
#include "app/ops/operations.hpp"
#include "app/service/emailService/outbox.hpp"
#include "app/service/langsService/lang_service.hpp"
#include "app/service/translationJobs/worker.hpp"

namespace web {

// What lives beside the routes until the process ends. Members go in reverse order, so the
// background tasks stop before what they use.
struct Components {
  langsService::LangService LangSrv;
  std::unique_ptr<emailService::Outbox> outbox;  // drained by main within the shutdown limit
  std::unique_ptr<langsService::LanguageRefresher> refresher;
  // Stopped by main after the listener (its claims stop at the signal already).
  std::unique_ptr<translationJobs::Worker> jobs;
  std::unique_ptr<db::Reconnector> reconnector;  // only while not connected at start-up
  std::unique_ptr<housekeeping::Housekeeper> housekeeper;
  std::unique_ptr<ops::Operations> ops;  // metrics listener: reads the others, so goes first
};

// Builds everything over the server's configuration and the database, installs the routes
// (Setup) and starts the background tasks. Ends the process when the product description
// service cannot read its translation credentials or Setup fails.
std::unique_ptr<Components> Build(Server& server, const db::Database& db);

}  // namespace web
