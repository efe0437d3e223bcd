/*
 * Keeps a table of typed flags that point at the caller's variables and fills those variables from
 * a command line. The definition methods write the default and record the flag through Define.
 * Parse then looks each argument up with Find, converts its text with the functions from
 * values.hpp and stores the result through the recorded pointer, so the variables must outlive
 * parsing. A bad argument ends in Fail, which prints the message and the usage; flags stored
 * before it keep their new values, and Args() stays empty unless Parse returns kOk.
 */
#include "lib/flags/flags.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <utility>

#include "lib/flags/values.hpp"
#include "lib/log/log.hpp"

namespace flags {
namespace {

// Merges several lambdas into one callable, so that std::visit picks the overload matching the
// pointer type held by a Target. A new Target alternative needs a lambda at both visits below, or
// they no longer compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang before 17, the fuzz build).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The duration in its shortest unit-suffixed form, as a user would type it back.
std::string DurationText(std::chrono::nanoseconds d) {
  using std::chrono::nanoseconds;
  // Ordered from largest to smallest, because the first unit that divides evenly is taken: 90
  // minutes is no whole number of hours and becomes "90m", and 1.5 seconds becomes "1500ms".
  static constexpr std::pair<int64_t, const char*> kUnits[] = {
      {3'600'000'000'000, "h"}, {60'000'000'000, "m"}, {1'000'000'000, "s"},
      {1'000'000, "ms"},        {1'000, "us"},         {1, "ns"}};
  // Zero is divisible by the first unit too and would otherwise come out as "0h".
  if (d.count() == 0) return "0s";
  for (const auto& [ns, unit] : kUnits) {
    if (d.count() % ns == 0) return fmt::format("{}{}", d.count() / ns, unit);
  }
  return fmt::format("{}ns", d.count());
}

}  // namespace

FlagSet::FlagSet(std::string program) : program_(std::move(program)), out_(&std::cerr) {}

void FlagSet::Define(std::string name, Target target, std::string default_text, std::string usage) {
  flags_.push_back(Flag{std::move(name), target, std::move(default_text), std::move(usage)});
}

void FlagSet::Bool(std::string name, bool* target, bool default_value, std::string usage) {
  *target = default_value;
  // An empty default text makes Usage leave out the "(default ...)" part, so false, zero and empty
  // defaults are not shown.
  Define(std::move(name), target, default_value ? "true" : "", std::move(usage));
}

void FlagSet::String(std::string name, std::string* target, std::string default_value,
                     std::string usage) {
  // Built before `default_value` is moved into the target on the next statement.
  std::string shown = default_value.empty() ? "" : logging::Quote(default_value);
  *target = std::move(default_value);
  Define(std::move(name), target, std::move(shown), std::move(usage));
}

void FlagSet::Int64(std::string name, int64_t* target, int64_t default_value, std::string usage) {
  *target = default_value;
  Define(std::move(name), target, default_value == 0 ? "" : std::to_string(default_value),
         std::move(usage));
}

void FlagSet::Duration(std::string name, std::chrono::nanoseconds* target,
                       std::chrono::nanoseconds default_value, std::string usage) {
  *target = default_value;
  Define(std::move(name), target, default_value.count() == 0 ? "" : DurationText(default_value),
         std::move(usage));
}

const FlagSet::Flag* FlagSet::Find(std::string_view name) const {
  // A linear scan in definition order; if a name was defined twice, the first definition is the
  // one found.
  for (const Flag& flag : flags_) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

std::string FlagSet::Usage() const {
  std::vector<const Flag*> sorted;
  sorted.reserve(flags_.size());
  for (const Flag& flag : flags_) sorted.push_back(&flag);
  // Sorts pointers rather than the flags, which leaves flags_ in definition order and lets this
  // method stay const.
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });

  std::string text = fmt::format("Usage of {}:\n", program_);
  for (const Flag* flag : sorted) {
    // The type word counts towards the length tested below: "  -v" for a boolean has 4 characters
    // and keeps its description beside it, while "  -n int" has 8 and does not.
    std::string line = "  -" + flag->name;
    line += std::visit(Overloaded{[](bool*) { return ""; }, [](std::string*) { return " string"; },
                                  [](int64_t*) { return " int"; },
                                  [](std::chrono::nanoseconds*) { return " duration"; }},
                       flag->target);
    // A short line keeps the description beside it; otherwise it goes on its own line.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    std::string usage = flag->usage;
    // The replacement is 6 characters long and itself starts with a newline, so the search resumes
    // behind it; resuming at `at` would find the same newline forever.
    for (size_t at = usage.find('\n'); at != std::string::npos; at = usage.find('\n', at + 6)) {
      usage.replace(at, 1, "\n    \t");
    }
    line += usage;
    if (!flag->default_text.empty()) line += " (default " + flag->default_text + ")";
    text += line + "\n";
  }
  return text;
}

ParseResult FlagSet::Fail(const std::string& message) {
  *out_ << message << '\n' << Usage();
  out_->flush();
  return ParseResult::kError;
}

ParseResult FlagSet::Parse(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return Parse(args);
}

ParseResult FlagSet::Parse(const std::vector<std::string>& args) {
  // Drops the leftovers of an earlier call, so a parse that ends in help or an error does not
  // expose old arguments.
  rest_.clear();
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument are too short to be flags, so they end the flags as well
    // and remain in the rest.
    if (arg.size() < 2 || arg[0] != '-') break;  // first non-flag argument
    if (arg == "--") {
      // Steps over the "--" itself, which keeps it out of the rest.
      ++i;
      break;
    }
    std::string_view body = std::string_view(arg).substr(arg[1] == '-' ? 2 : 1);
    // Two dashes at most have been removed, so "---x" arrives here as "-x" and is refused, as is a
    // missing name in "-=5".
    if (body.empty() || body.front() == '-' || body.front() == '=') {
      return Fail("bad flag syntax: " + arg);
    }
    // The first '=' splits the argument, so "-a=b=c" gives the name "a" and the value "b=c".
    // Without one, substr(0, npos) below takes the whole body as the name.
    const size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    const bool has_value = eq != std::string_view::npos;
    const std::string_view inline_value = has_value ? body.substr(eq + 1) : std::string_view{};

    const Flag* flag = Find(name);
    if (flag == nullptr) {
      // Checked only after the lookup has failed, so a program can define its own "h" or "help"
      // flag.
      if (name == "h" || name == "help") {
        *out_ << Usage();
        out_->flush();
        return ParseResult::kHelp;
      }
      return Fail(fmt::format("flag provided but not defined: -{}", name));
    }

    // Booleans are settled before the code that may consume the next argument. "-v false"
    // therefore sets v to true and leaves "false" as the first non-flag argument; turning it off
    // takes "-v=false".
    if (auto* target = std::get_if<bool*>(&flag->target)) {
      if (!has_value) {
        **target = true;
        continue;
      }
      auto parsed = ParseBool(inline_value);
      if (!parsed) {
        return Fail(fmt::format("invalid boolean value {} for -{}: {}",
                                logging::Quote(inline_value), name, parsed.error().What()));
      }
      **target = *parsed;
      continue;
    }

    std::string value;
    if (has_value) {
      value = inline_value;
    } else if (i + 1 < args.size()) {
      // The next argument is taken as it stands, even with a leading dash, which lets "-n -5" pass
      // a negative number. Advancing `i` keeps the loop from reading it again as a flag.
      value = args[++i];
    } else {
      return Fail(fmt::format("flag needs an argument: -{}", name));
    }
    // Each numeric branch converts first and assigns only on success, so a refused value leaves
    // the target as it was. The bool branch is there because std::visit must cover all
    // alternatives; booleans have already been handled above.
    errors::Status stored =
        std::visit(Overloaded{[](bool*) -> errors::Status { return {}; },
                              [&](std::string* t) -> errors::Status {
                                *t = value;
                                return {};
                              },
                              [&](int64_t* t) -> errors::Status {
                                auto v = ParseInt64(value);
                                if (!v) return errors::Fail(v.error());
                                *t = *v;
                                return {};
                              },
                              [&](std::chrono::nanoseconds* t) -> errors::Status {
                                auto v = ParseDuration(value);
                                if (!v) return errors::Fail(v.error());
                                *t = *v;
                                return {};
                              }},
                   flag->target);
    if (!stored) {
      return Fail(fmt::format("invalid value {} for flag -{}: {}", logging::Quote(value), name,
                              stored.error().What()));
    }
  }
  // `i` is now the first argument not consumed: the one that stopped the loop, the one after "--",
  // or the end.
  rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return ParseResult::kOk;
}

}  // namespace flags
