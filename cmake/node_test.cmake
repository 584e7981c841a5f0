# node --test suites registered with ctest. In sanitized builds the addons they
# load need the sanitizer runtime first in the process, and leaks are reported
# except for the allocation sites of node itself listed in node_lsan.supp.
include_guard(GLOBAL)

find_program(KORVO_NODE node REQUIRED)
if(KORVO_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  # Cached, as this file is read once per configure while every folder asks.
  set(KORVO_ASAN_RUNTIME ${asan_runtime} CACHE INTERNAL "")
endif()

# korvo_node_test(<test name> FILES <suite.mjs>... [ENV VAR=value...] [TIMEOUT s])
# Files are relative to the calling folder; ENV may hold generator expressions.
function(korvo_node_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "FILES;ENV" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(files)
  foreach(file IN LISTS ARG_FILES)
    list(APPEND files ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  set(env ${ARG_ENV})
  if(KORVO_SANITIZE)
    list(APPEND env "LD_PRELOAD=${KORVO_ASAN_RUNTIME}" "ASAN_OPTIONS=detect_leaks=1"
         "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/node_lsan.supp:print_suppressions=0")
  endif()
  add_test(NAME ${name} COMMAND ${KORVO_NODE} --test ${files})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT})
endfunction()
