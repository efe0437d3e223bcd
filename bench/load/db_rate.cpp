// The rate MariaDB itself sustains for one prepared statement: `connections` coroutines, spread
// over a few event loops, each running the statement back to back on a connection of its own
// through lib/sql, for a fixed time. Prints "<statements per second> <errors>".
//
//   bench_db_rate HOST PORT USER DATABASE CONNECTIONS SECONDS
// The statement is the one GET /api/v1/langs runs (active, not deleted languages).

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "lib/async/spawn.hpp"
#include "lib/sql/sql.hpp"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s HOST PORT USER DATABASE CONNECTIONS SECONDS\n", argv[0]);
    return 2;
  }
  sql::Options options;
  options.host = argv[1];
  options.port = static_cast<unsigned>(std::atoi(argv[2]));
  options.user = argv[3];
  options.database = argv[4];
  options.log_errors = false;
  const int connections = std::atoi(argv[5]);
  const auto length = std::chrono::seconds(std::atoi(argv[6]));

  sql::InitLibrary();
  auto opened = sql::Pool::Open(options);
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().What().c_str());
    return 1;
  }
  auto pool = *opened;
  pool->SetMaxOpenConns(connections);
  pool->SetMaxIdleConns(connections);

  const std::string statement =
      "SELECT `id`, `created_at`, `updated_at`, `deleted_at`, `name`, `iso_code`, `lang_code`, "
      "`date_format`, `date_format_short`, `rtl`, `is_default`, `active`, `flag` FROM "
      "`norvo_language` WHERE `active` = ? AND `deleted_at` IS NULL";
  const unsigned loops = std::max(1u, std::min(8u, std::thread::hardware_concurrency() / 2));
  std::atomic<bool> measuring{false}, stop{false};
  std::atomic<long> done{0}, failed{0};
  std::vector<std::unique_ptr<boost::asio::io_context>> contexts;
  for (unsigned l = 0; l < loops; ++l)
    contexts.push_back(std::make_unique<boost::asio::io_context>());
  for (int c = 0; c < connections; ++c) {
    async::Spawn(contexts[c % loops]->get_executor(), [&] {
      while (!stop) {
        auto rows = pool->Query(statement, {true});
        if (!measuring) continue;  // warming up: every connection opened and prepared
        if (rows) {
          ++done;
        } else {
          ++failed;
        }
      }
    });
  }
  std::vector<std::thread> threads;
  for (auto& ctx : contexts) threads.emplace_back([&ctx] { ctx->run(); });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  measuring = true;
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(length);
  const long count = done.load();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stop = true;
  for (auto& t : threads) t.join();
  std::printf("%.0f %ld\n", count / seconds, failed.load());
  return 0;
}
