# Shared build settings: warnings for our own targets, sanitizers in debug builds,
# and the dependencies that several deliverables use.

if(KORVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(PkgConfig REQUIRED)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
find_program(KORVO_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

add_library(korvo_rapidjson INTERFACE)
target_include_directories(korvo_rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIR})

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

include(${CMAKE_CURRENT_LIST_DIR}/node_addon.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/node_test.cmake)
