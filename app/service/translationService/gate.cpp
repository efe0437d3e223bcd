#include "app/service/translationService/gate.hpp"

namespace translationService {

Gate::Pass Gate::Enter() {
  std::shared_ptr<async::Signal> turn;
  {
    std::lock_guard lock(mu_);
    if (in_flight_ < limit_) {
      ++in_flight_;
      return Pass(this);
    }
    turn = std::make_shared<async::Signal>();
    waiting_.push_back(turn);
  }
  // Leave hands its place over to the first waiter, so in_flight_ already counts this one.
  turn->Wait();
  return Pass(this);
}

void Gate::Leave() {
  std::shared_ptr<async::Signal> next;
  {
    std::lock_guard lock(mu_);
    if (waiting_.empty()) {
      --in_flight_;
      return;
    }
    next = std::move(waiting_.front());
    waiting_.pop_front();
  }
  next->Notify();
}

size_t Gate::InFlight() const {
  std::lock_guard lock(mu_);
  return in_flight_;
}

}  // namespace translationService
