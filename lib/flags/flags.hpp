#pragma once
// A command-line flag parser with the usual single-dash syntax: -name, --name, -name=value,
// --name=value, a value in the next argument for non-boolean flags, "--" or the first non-flag
// argument ends the flags. Parse reports what happened; it never ends the process.

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace flags {

enum class ParseResult {
  kOk,     // flags parsed; Args() holds the rest
  kHelp,   // -h, -help or --help: usage was printed; the usual exit status is 0
  kError,  // the error and the usage were printed; the usual exit status is 2
};

class FlagSet {
 public:
  // `program` names the program in the usage text. Messages go to standard error by default.
  explicit FlagSet(std::string program);

  // Each definition stores the default into *target at once; Parse overwrites it when given.
  void Bool(std::string name, bool* target, bool default_value, std::string usage);
  void String(std::string name, std::string* target, std::string default_value, std::string usage);
  void Int64(std::string name, int64_t* target, int64_t default_value, std::string usage);
  void Duration(std::string name, std::chrono::nanoseconds* target,
                std::chrono::nanoseconds default_value, std::string usage);

  // argv[0] is the program itself and is skipped.
  ParseResult Parse(int argc, const char* const* argv);
  ParseResult Parse(const std::vector<std::string>& args);

  // The arguments after the flags.
  const std::vector<std::string>& Args() const { return rest_; }

  // "Usage of <program>:" followed by every flag in name order.
  std::string Usage() const;

  void SetOutput(std::ostream& out) { out_ = &out; }

 private:
  using Target = std::variant<bool*, std::string*, int64_t*, std::chrono::nanoseconds*>;
  struct Flag {
    std::string name;
    Target target;
    std::string default_text;
    std::string usage;
  };

  void Define(std::string name, Target target, std::string default_text, std::string usage);
  const Flag* Find(std::string_view name) const;
  ParseResult Fail(const std::string& message);

  std::string program_;
  std::vector<Flag> flags_;
  std::vector<std::string> rest_;
  std::ostream* out_;
};

}  // namespace flags
