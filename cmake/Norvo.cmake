# Shared helpers: dependency lookup, one library target per module, test registration.

macro(norvo_find_dependencies)
  find_package(PkgConfig REQUIRED)
  find_package(Threads REQUIRED)
  find_package(fmt REQUIRED)
  find_package(Boost 1.81 REQUIRED COMPONENTS json url context)
  find_package(OpenSSL REQUIRED)
  find_package(CURL REQUIRED)
  pkg_check_modules(MARIADB REQUIRED IMPORTED_TARGET libmariadb)
  pkg_check_modules(LIBGIT2 REQUIRED IMPORTED_TARGET libgit2)
  pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
  pkg_check_modules(XCRYPT REQUIRED IMPORTED_TARGET libxcrypt)
  pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
  pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)  # tests read replies
  find_package(ZLIB REQUIRED)
  if(NORVO_TESTS)
    find_package(GTest REQUIRED)
  endif()
  if(NORVO_BENCH)
    find_package(benchmark REQUIRED)
  endif()
endmacro()

# Precompiled headers (NORVO_PCH): the standard library headers that most files include, and
# GoogleTest for the tests, built once per build tree and reused by every norvo_library and
# norvo_test; parsing them was about half of compiling a typical file. Only headers that no
# per-target definition affects belong here (Boost's *_DYN_LINK and FMT_SHARED differ between
# targets). g++ only. g++ 12 does not keep the "#pragma GCC diagnostic" state of a precompiled
# header, so the three warnings that libstdc++ silences inside <string> would fire from its
# inlined code; a build with NORVO_PCH goes without them (scripts/test uses it for the sanitizer
# build only, the Release build checks them), and a header that cannot be used only costs time.
set(NORVO_PCH_HEADERS
  <algorithm> <array> <atomic> <cerrno> <charconv> <chrono> <condition_variable> <cstddef>
  <cstdint> <cstdio> <cstdlib> <cstring> <ctime> <exception> <filesystem> <fstream> <functional>
  <iterator> <limits> <map> <memory> <mutex> <optional> <regex> <set> <span> <sstream>
  <stdexcept> <string> <string_view> <system_error> <thread> <tuple> <type_traits>
  <unordered_map> <utility> <variant> <vector>)

function(norvo_precompiled_headers)
  if(NOT NORVO_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  add_library(norvo_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
  target_precompile_headers(norvo_pch PRIVATE ${NORVO_PCH_HEADERS})
  if(NORVO_TESTS)
    add_library(norvo_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
    target_link_libraries(norvo_test_pch PRIVATE GTest::gtest)  # its GTEST_HAS_PTHREAD
    target_precompile_headers(norvo_test_pch PRIVATE ${NORVO_PCH_HEADERS} <gtest/gtest.h>)
  endif()
endfunction()

# norvo_reuse_pch(target donor): compiles target's files with donor's precompiled headers.
function(norvo_reuse_pch target donor)
  if(TARGET ${donor})
    target_precompile_headers(${target} REUSE_FROM ${donor})
    target_compile_options(${target} PRIVATE -Wno-error=invalid-pch)
    if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE
        -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds)
    endif()
  endif()
endfunction()

# Adds every directory below the given roots that holds a CMakeLists.txt, in sorted order.
function(norvo_add_modules)
  foreach(root IN LISTS ARGN)
    file(GLOB_RECURSE lists RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${root}/*/CMakeLists.txt)
    list(SORT lists)
    foreach(file IN LISTS lists)
      get_filename_component(dir ${file} DIRECTORY)
      add_subdirectory(${PROJECT_SOURCE_DIR}/${dir} ${PROJECT_BINARY_DIR}/${dir})
    endforeach()
  endforeach()
endfunction()

# norvo_library(NAME target SOURCES ... [DEPS ...])
# Headers are included by their path from the repository root: #include "lib/http/http.hpp".
function(norvo_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
  norvo_reuse_pch(${ARG_NAME} norvo_pch)
endfunction()

# norvo_embed_text(NAME input output [-DNAMESPACE=... -DHEADER=...] [-DJSON=ON]): a generated
# source defining a string_view of the input's bytes (app/api/embed.cmake); an edit of the input
# rebuilds it.
function(norvo_embed_text name input output)
  set(embed_script ${PROJECT_SOURCE_DIR}/app/api/embed.cmake)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAME=${name} ${ARGN}
            -P ${embed_script}
    DEPENDS ${input} ${embed_script}
    COMMENT "Embedding ${input}"
    VERBATIM)
endfunction()

# norvo_test(NAME target SOURCES ... [DEPS ...]): a GoogleTest program registered with ctest.
function(norvo_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${ARG_NAME} PRIVATE
    NORVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" NORVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  norvo_reuse_pch(${ARG_NAME} norvo_test_pch)
  gtest_discover_tests(${ARG_NAME} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR} PROPERTIES TIMEOUT 120)
endfunction()

# norvo_bench(NAME target SOURCES ... [DEPS ...]): a Google Benchmark program.
function(norvo_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
