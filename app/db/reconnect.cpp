#include "app/db/reconnect.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/db/db.hpp"

namespace db::detail {
namespace {

// A plain thread: its connection attempts block, and no request waits on it. It is stopped and
// joined when the process ends, so that it never runs while static objects are torn down.
class Reconnector {
 public:
  ~Reconnector() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Start(const config::DatabaseConfig& cfg, std::chrono::milliseconds interval) {
    std::lock_guard lock(mu_);
    if (thread_.joinable() || stopping_) return;
    thread_ = std::thread([this, cfg, interval] { Run(cfg, interval); });
  }

 private:
  void Run(const config::DatabaseConfig& cfg, std::chrono::milliseconds interval) {
    while (DB() == nullptr) {
      {
        std::unique_lock lock(mu_);
        if (cv_.wait_for(lock, interval, [&] { return stopping_; })) return;
      }
      if (auto pool = newMySQLDB(cfg)) Publish(std::move(*pool));
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

void StartReconnecting(const config::DatabaseConfig& cfg, std::chrono::milliseconds interval) {
  static Reconnector reconnector;
  reconnector.Start(cfg, interval);
}

}  // namespace db::detail
