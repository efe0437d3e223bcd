/*
 * Starts coroutines on pooled stacks and publishes each one's Frame as the thread's current one,
 * which is how the rest of the library finds the coroutine to suspend. The Frame lives on the
 * coroutine's own stack, so the pointer is cleared before that stack goes away.
 */
#include "lib/async/spawn.hpp"

#include <boost/asio/spawn.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <vector>

#include "lib/async/frame.hpp"
#include "lib/log/log.hpp"

namespace async {
namespace {

namespace ctx = boost::context;

// Stacks are mapped with a guard page; a thread keeps a few freed ones for its next coroutines.
class PooledStack {
 public:
  ctx::stack_context allocate() {
    auto& cache = Cache();
    if (!cache.empty()) {
      ctx::stack_context sc = cache.back();
      cache.pop_back();
      return sc;
    }
    return ctx::protected_fixedsize_stack(kStackSize).allocate();
  }
  void deallocate(ctx::stack_context& sc) {
    auto& cache = Cache();
    // Stacks all have one size, so any freed one fits the next coroutine. 128 of them at 256 KiB
    // cap the list at 32 MiB of mapped memory per thread.
    if (cache.size() < kKept) {
      cache.push_back(sc);
      return;
    }
    ctx::protected_fixedsize_stack(kStackSize).deallocate(sc);
  }

 private:
  static constexpr size_t kKept = 128;
  struct List : std::vector<ctx::stack_context> {
    ~List() {
      for (auto& sc : *this) ctx::protected_fixedsize_stack(kStackSize).deallocate(sc);
    }
  };
  static List& Cache() {
    thread_local List list;
    return list;
  }
};

}  // namespace

void Spawn(const boost::asio::any_io_executor& ex, std::function<void()> fn) {
  boost::asio::spawn(
      ex, std::allocator_arg, PooledStack{},
      [fn = std::move(fn)](boost::asio::yield_context yield) {
        detail::Frame frame{std::move(yield)};
        detail::SetCurrent(&frame);
        // A destructor, so that the frame and logging context are also cleared when fn throws;
        // otherwise later handlers on this thread would find a dangling frame.
        struct Clear {
          ~Clear() {
            detail::SetCurrent(nullptr);
            logging::SwapContext(nullptr);
          }
        } clear;
        fn();
      },
      [](const std::exception_ptr& e) {
        if (e) std::rethrow_exception(e);
      });
}

}  // namespace async
