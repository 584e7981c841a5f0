# Fuzz targets for every parser of outside input. Each target is one
# LLVMFuzzerTestOneInput with a committed corpus of seeds and of inputs that
# once failed (regressions).
#
# Every build replays the corpus through the target (`<name>_replay`, under the
# debug preset's sanitizers). The `fuzz` preset (clang, KORVO_FUZZ) builds the
# real libFuzzer binaries; ctest runs each for a fixed number of runs from its
# corpus, and scripts/fuzz.sh runs them for as long as one asks.
include_guard(GLOBAL)

option(KORVO_FUZZ "Build the libFuzzer targets (clang)" OFF)
set(KORVO_FUZZ_SMOKE_RUNS 4000 CACHE STRING "Runs of each fuzz target in its ctest smoke")
# No parser of ours has a reason to take this much at once; a bigger allocation is a finding
# (scripts/fuzz.sh passes the same).
set(KORVO_FUZZ_MALLOC_LIMIT_MB 512)

if(KORVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KORVO_FUZZ needs clang (the fuzz preset sets it)")
  endif()
  # RapidJSON's own stack code computes out-of-range pointers that it never
  # dereferences; that one check is off for its code only.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/fuzz/ubsan_ignore.txt -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(korvo_fuzzers)
  # For scripts/fuzz.sh: one "<binary>=<corpus folder>" line per target.
  function(korvo_write_fuzz_target_list)
    get_property(targets GLOBAL PROPERTY KORVO_FUZZ_TARGETS)
    list(JOIN targets "\n" lines)
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzz_targets.txt CONTENT "${lines}\n")
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL korvo_write_fuzz_target_list)
else()
  add_library(korvo_fuzz_replay STATIC ${CMAKE_CURRENT_LIST_DIR}/fuzz/replay_main.cc)
  korvo_warnings(korvo_fuzz_replay)
endif()

# korvo_fuzz_target(<name> SOURCES ... [LIBS ...] CORPUS <folder>)
# CORPUS is relative to the calling folder and holds the committed inputs.
function(korvo_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_CORPUS OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "korvo_fuzz_target(${name}): expects SOURCES ... [LIBS ...] CORPUS <folder>")
  endif()
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_CORPUS})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "korvo_fuzz_target(${name}): no corpus folder ${corpus}")
  endif()
  if(KORVO_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    set_property(GLOBAL APPEND PROPERTY KORVO_FUZZ_TARGETS "$<TARGET_FILE:${name}>=${corpus}")
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(korvo_fuzzers ${name})
    # New inputs go to a scratch folder (the first one named), never into the
    # committed corpus.
    set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}.scratch)
    add_test(NAME fuzz.${name}
      COMMAND ${name} -runs=${KORVO_FUZZ_SMOKE_RUNS} -seed=1 -max_total_time=120 -malloc_limit_mb=${KORVO_FUZZ_MALLOC_LIMIT_MB}
              -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}- ${scratch} ${corpus})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
    file(MAKE_DIRECTORY ${scratch})
  else()
    add_executable(${name}_replay ${ARG_SOURCES})
    korvo_warnings(${name}_replay)
    target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS} korvo_fuzz_replay)
    add_test(NAME fuzz_replay.${name} COMMAND ${name}_replay ${corpus})
    set_tests_properties(fuzz_replay.${name} PROPERTIES TIMEOUT 120)
  endif()
endfunction()
