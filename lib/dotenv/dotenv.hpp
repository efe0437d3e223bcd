#pragma once
// Reader of .env files: NAME=value lines that seed the process environment without overriding
// variables set outside the file.
//
// Dialect: blank lines and lines starting with '#' are ignored; an optional "export " may precede
// the name; names are letters, digits and '_' (not starting with a digit). A value is either
// - unquoted: trimmed, and cut at a '#' that follows a blank (a trailing comment);
// - 'single-quoted': literal, may span lines;
// - "double-quoted": may span lines; \n \t \r \" \\ \$ are escapes, any other backslash is kept.
// After a quoted value only blanks and a comment may follow. No variable references are expanded.

#include <string>
#include <string_view>
#include <vector>

#include "lib/errors/errors.hpp"

namespace dotenv {

struct Entry {
  std::string name;
  std::string value;
};

// The entries in file order; a malformed entry is an error naming its line ("line 3: ...").
errors::Result<std::vector<Entry>> Parse(std::string_view text);

// Reads and parses a file. Errors: "open <path>: no such file or directory" and the like,
// "<path>: line N: ...".
errors::Result<std::vector<Entry>> Read(const std::string& path);

// Sets every entry whose name was not in the environment before this call; among the file's own
// entries the last one of a name wins.
void Apply(const std::vector<Entry>& entries);

// Read followed by Apply; on error the environment is left untouched.
errors::Status Load(const std::string& path = ".env");

}  // namespace dotenv
