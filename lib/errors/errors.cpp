/*
 * Implements the error value as a shared, immutable node. Copies of an error share that node,
 * which is what SameAs and Is compare, and the lookups walk from the outermost error down its
 * causes.
 */
#include "lib/errors/errors.hpp"

#include <fmt/ranges.h>

namespace errors {

Error::Error(std::string message, int code)
    : node_(std::make_shared<const Node>(Node{std::move(message), code, nullptr, {}})) {}

Error::Error(std::string message, const Error& cause, int code)
    : node_(std::make_shared<const Node>(
          Node{std::move(message), code, std::make_shared<const Error>(cause), {}})) {}

int Error::Code() const noexcept {
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    // Zero stands for "no code", so a wrapper without one lets the code of its cause show through.
    if (e->node_->code != 0) return e->node_->code;
  }
  return 0;
}

const Error* Error::Cause() const noexcept { return node_->cause.get(); }

const std::vector<std::string>& Error::Args() const noexcept {
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    if (!e->node_->args.empty()) return e->node_->args;
  }
  static const std::vector<std::string> kNone;
  return kNone;
}

Error WithArgs(const Error& value, std::vector<std::string> args) {
  Error err(fmt::format("{}: {}", value.What(), fmt::join(args, ", ")), value);
  // Nodes are const, so the arguments go in through a replacement node that keeps the text and
  // cause. The text is formatted first because `args` is moved away here.
  err.node_ = std::make_shared<const Error::Node>(
      Error::Node{err.node_->message, 0, err.node_->cause, std::move(args)});
  return err;
}

bool Is(const Error& err, const Error& target) noexcept {
  for (const Error* e = &err; e != nullptr; e = e->Cause()) {
    if (e->SameAs(target)) return true;
  }
  return false;
}

}  // namespace errors
