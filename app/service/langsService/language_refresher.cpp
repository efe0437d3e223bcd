#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "app/service/langsService/lang_service.hpp"

namespace langsService {

namespace {
constexpr std::chrono::milliseconds kAfterFailure{5000};
}  // namespace

// A plain thread, so a condition variable is the right wait here.
struct LanguageRefresher::State {
  std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
};

LanguageRefresher::LanguageRefresher(LangService srv, std::chrono::milliseconds interval)
    : state_(std::make_shared<State>()) {
  thread_ = std::thread([state = state_, srv = std::move(srv), interval] {
    for (;;) {
      // A failure keeps the last good copy. Each failed statement is logged, so while the
      // database is away the refresh slows down rather than log every second.
      const bool ok = srv.RefreshLanguages().has_value();
      const auto wait = ok ? interval : std::max(interval, kAfterFailure);
      std::unique_lock lock(state->mu);
      if (state->cv.wait_for(lock, wait, [&] { return state->stopping; })) return;
    }
  });
}

LanguageRefresher::~LanguageRefresher() {
  {
    std::lock_guard lock(state_->mu);
    state_->stopping = true;
  }
  state_->cv.notify_all();
  thread_.join();
}

}  // namespace langsService
