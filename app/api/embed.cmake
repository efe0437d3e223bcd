# Writes a C++ source that defines `const std::string_view <NAMESPACE>::<NAME>` holding the bytes of
# INPUT, declared in HEADER (defaults: namespace api, app/api/api.hpp).
# Run as: cmake -DINPUT=... -DOUTPUT=... -DNAME=... [-DNAMESPACE=... -DHEADER=...] [-DJSON=ON]
#   -P embed.cmake
# The text is emitted as a byte array, so no character of it can end the literal early.

foreach(var INPUT OUTPUT NAME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT DEFINED NAMESPACE)
  set(NAMESPACE api)
endif()
if(NOT DEFINED HEADER)
  set(HEADER app/api/api.hpp)
endif()

if(JSON)
  file(READ "${INPUT}" text)
  # Any parse error stops the build here rather than at the first client.
  string(JSON kind ERROR_VARIABLE parse_error TYPE "${text}")
  if(parse_error)
    message(FATAL_ERROR "${INPUT} is not valid JSON: ${parse_error}")
  endif()
  if(NOT kind STREQUAL "OBJECT")
    message(FATAL_ERROR "${INPUT} must hold a JSON object")
  endif()
endif()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# Twenty bytes a line keeps the generated file readable.
set(bytes "")
set(offset 0)
while(offset LESS hex_length)
  string(SUBSTRING "${hex}" ${offset} 40 chunk)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," chunk "${chunk}")
  string(APPEND bytes "    ${chunk}\n")
  math(EXPR offset "${offset} + 40")
endwhile()

file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT} by embed.cmake; do not edit.
#include \"${HEADER}\"

namespace ${NAMESPACE} {
namespace {
constexpr char kData[] = {
${bytes}    '\\0'};
}  // namespace

constinit const std::string_view ${NAME}{kData, ${size}};
}  // namespace ${NAMESPACE}
")
# Only touch the output when it changed, so an unchanged text does not recompile.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
