// The sanitizer build switches coroutine stacks with ucontext, whose switches AddressSanitizer is
// told about (the default assembly back end tells it nothing, and every exception thrown on a
// coroutine stack then reads as a stack fault). Debian's Boost.Context library is built for the
// assembly back end only, so the few out-of-line pieces of the ucontext back end live here.
#if defined(BOOST_USE_UCONTEXT)

#include <boost/context/fiber.hpp>

namespace boost::context::detail {
namespace {
thread_local fiber_activation_record* current_record = nullptr;
thread_local std::size_t users = 0;
}  // namespace

fiber_activation_record_initializer::fiber_activation_record_initializer() noexcept {
  if (users++ == 0) current_record = new fiber_activation_record();
}

fiber_activation_record_initializer::~fiber_activation_record_initializer() {
  if (--users == 0) {
    delete current_record;
    current_record = nullptr;
  }
}

fiber_activation_record*& fiber_activation_record::current() noexcept {
  // The thread's own context, made the first time the thread switches.
  thread_local fiber_activation_record_initializer initializer;
  return current_record;
}

}  // namespace boost::context::detail

#endif
