#pragma once
// Error values: a message, an optional numeric code and an optional wrapped cause.
// A value created with New has an identity of its own; Is finds it through any depth of wrapping.

#include <fmt/format.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace errors {

class Error {
 public:
  explicit Error(std::string message, int code = 0);
  // A new error whose text is `message` and which wraps `cause`.
  Error(std::string message, const Error& cause, int code = 0);

  const std::string& What() const noexcept { return node_->message; }
  // The code carried by this error or, failing that, by the nearest wrapped error that has one.
  int Code() const noexcept;
  // The wrapped error, or null.
  const Error* Cause() const noexcept;
  // True when both refer to the same error value (not merely the same text).
  bool SameAs(const Error& other) const noexcept { return node_ == other.node_; }
  // The texts carried by this error or, failing that, by the nearest wrapped error that has
  // some (see WithArgs); empty when none does.
  const std::vector<std::string>& Args() const noexcept;

 private:
  friend Error WithArgs(const Error& value, std::vector<std::string> args);
  struct Node {
    std::string message;
    int code;
    std::shared_ptr<const Error> cause;
    std::vector<std::string> args;
  };
  std::shared_ptr<const Node> node_;
};

inline Error New(std::string message) { return Error(std::move(message)); }

// "context: cause", wrapping cause (the "%w" form).
inline Error Wrap(std::string_view context, const Error& cause) {
  return Error(fmt::format("{}: {}", context, cause.What()), cause);
}

// An error that wraps `value` and carries texts that a message about it names (a field, an
// element); its own text is "value's text: args separated by commas".
Error WithArgs(const Error& value, std::vector<std::string> args);

// A plain error from a format; wraps nothing.
template <class... Args>
Error Errorf(fmt::format_string<Args...> format, Args&&... args) {
  return Error(fmt::format(format, std::forward<Args>(args)...));
}

// True when err is target or wraps it at any depth.
bool Is(const Error& err, const Error& target) noexcept;

template <class T>
using Result = std::expected<T, Error>;
// The outcome of an operation that yields nothing but may fail.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(Error err) { return std::unexpected<Error>(std::move(err)); }

}  // namespace errors
