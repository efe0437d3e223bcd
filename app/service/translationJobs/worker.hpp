#pragma once
// The background worker of the translation jobs: a fixed number of threads, each claiming one
// item at a time under a lease on its row, translating it, and writing the result together with
// the item's end in one transaction, so that a product is written at most once per job whatever
// instance claims it and whenever an instance dies. Stop (at SIGTERM) stops claiming, abandons the
// calls in flight and frees their items for the next claim, here after a restart or elsewhere.

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "app/db/db.hpp"
#include "app/service/translationJobs/translator.hpp"

namespace translationJobs {

struct WorkerOptions {
  unsigned in_flight = 4;                          // items translated at once by this instance
  std::chrono::seconds lease{90};                  // a claim's hold; longer than one call may take
  unsigned attempts = 5;                           // per item, for refusals and time-outs
  std::chrono::milliseconds retry_delay{2000};     // the first back-off; doubled for each failure
  std::chrono::milliseconds retry_max{60000};      // the longest back-off
  std::chrono::milliseconds call_timeout{60000};   // a call not answered by then is abandoned
  std::chrono::milliseconds poll{1000};            // how often idle threads look for work
  std::chrono::milliseconds pause_recheck{60000};  // a paused job tries again after this
};

class Worker {
 public:
  Worker(db::Database db, std::shared_ptr<const Translator> translator, WorkerOptions options);
  ~Worker();  // Stop
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Stops claiming and abandons the calls in flight, whose threads free their items; returns at
  // once (the stop signal's step).
  void StopClaiming();
  // StopClaiming, then joins the threads. True when no abandoned call is still running (else the
  // process should end without running destructors under it).
  bool Stop();

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::vector<std::thread> threads_;
};

}  // namespace translationJobs
