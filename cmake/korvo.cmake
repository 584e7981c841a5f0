# Shared build settings: warnings for our own targets, sanitizers in debug builds,
# and the dependencies that several deliverables use.

if(KORVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(PkgConfig REQUIRED)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(Threads REQUIRED)
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
find_program(KORVO_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

# Static archives for the executables that start per request: they keep the
# dynamic loader's work out of every run.
get_filename_component(openssl_library_dir ${OPENSSL_CRYPTO_LIBRARY} DIRECTORY)
find_library(KORVO_LIBCRYPTO_STATIC NAMES libcrypto.a HINTS ${openssl_library_dir} NO_DEFAULT_PATH REQUIRED)
find_path(XXHASH_INCLUDE_DIR xxhash.h REQUIRED)
find_library(KORVO_LIBXXHASH_STATIC NAMES libxxhash.a REQUIRED)

add_library(korvo_rapidjson INTERFACE)
target_include_directories(korvo_rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIR})

# The build tree's copy of the app's bin folder: our shared libraries and the
# installed programs land here side by side, as they are installed.
set(KORVO_BUILD_BIN ${PROJECT_BINARY_DIR}/bin)

# Warnings apply to our code only; third-party headers come in as SYSTEM.
function(korvo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
  if(KORVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# korvo_library(<name> SHARED|STATIC SOURCES ... [LIBS <PUBLIC|PRIVATE|INTERFACE> ...])
# One of our libraries, with our warnings. LIBS goes to target_link_libraries as
# written, so it opens with a scope keyword: the plain signature would forbid any
# later keyword call on the target.
function(korvo_library name kind)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT kind MATCHES "^(SHARED|STATIC)$" OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "korvo_library(${name}): expects SHARED|STATIC SOURCES ... [LIBS ...]")
  endif()
  add_library(${name} ${kind} ${ARG_SOURCES})
  korvo_warnings(${name})
  if(kind STREQUAL "SHARED")
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${KORVO_BUILD_BIN})
  endif()
  if(ARG_LIBS)
    list(GET ARG_LIBS 0 scope)
    if(NOT scope MATCHES "^(PUBLIC|PRIVATE|INTERFACE)$")
      message(FATAL_ERROR "korvo_library(${name}): LIBS opens with PUBLIC, PRIVATE or INTERFACE")
    endif()
    target_link_libraries(${name} ${ARG_LIBS})
  endif()
endfunction()

# A GoogleTest binary registered with ctest, one ctest entry per test case.
include(GoogleTest)
function(korvo_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  korvo_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
endfunction()

# korvo_benchmark(<name> SOURCES ... [LIBS ...] [SMOKE_ARGS ...])
# A Google Benchmark binary, run for real by hand (see bench/README.md). ctest
# runs it briefly (SMOKE_ARGS, by default one short repetition of every
# benchmark) so that it keeps building and working; its figures there mean
# nothing, especially under the sanitizers.
function(korvo_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;SMOKE_ARGS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  korvo_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  if(NOT ARG_SMOKE_ARGS)
    set(ARG_SMOKE_ARGS --benchmark_min_time=0.001)
  endif()
  add_test(NAME ${name}.smoke COMMAND ${name} ${ARG_SMOKE_ARGS})
  set_tests_properties(${name}.smoke PROPERTIES LABELS bench TIMEOUT 300)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/fuzz.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/install.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/node_addon.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/node_test.cmake)
