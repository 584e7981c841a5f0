# What the host app gets: addons, the programs it starts and the Dock tile
# plug-in, laid out in apps/desktop/resources/bin/ with every shared library of
# ours they load beside them, so the folder works on its own.
include_guard(GLOBAL)

set(KORVO_APP_BIN_DESTINATION apps/desktop/resources/bin)

# Marks targets whose shared libraries of ours go into the app's folder.
function(korvo_install_runtime_of)
  set_property(GLOBAL APPEND PROPERTY KORVO_INSTALLED_TARGETS ${ARGN})
endfunction()

# korvo_install_program(<target> [LOADS <shared library target>...])
# An executable the host app starts. It is built into the build tree's bin
# folder, as it is installed, so that a library it looks up beside itself
# (LOADS: loaded with dlopen, not linked) is found there in both.
function(korvo_install_program target)
  cmake_parse_arguments(ARG "" "" "LOADS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "korvo_install_program(${target}): unexpected ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${KORVO_BUILD_BIN}
    INSTALL_RPATH "$ORIGIN")
  if(ARG_LOADS)
    add_dependencies(${target} ${ARG_LOADS})
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${KORVO_APP_BIN_DESTINATION} COMPONENT app)
  set_property(GLOBAL APPEND PROPERTY KORVO_INSTALLED_PROGRAMS ${target})
  korvo_install_runtime_of(${target} ${ARG_LOADS})
endfunction()

# korvo_install_plugin_bundle(<module target> BUNDLE <folder name> INFO_PLIST <file>)
# A plug-in bundle, <folder>/Contents/{Info.plist,MacOS/<module>}, installed as
# a folder of the app's. Its module finds our libraries three levels up, or,
# once the app's packager has moved it into Korvo.app/Contents/PlugIns/, in
# Contents/Resources/bin/ where the app's folder goes.
function(korvo_install_plugin_bundle target)
  cmake_parse_arguments(ARG "" "BUNDLE;INFO_PLIST" "" ${ARGN})
  if(NOT ARG_BUNDLE OR NOT ARG_INFO_PLIST OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "korvo_install_plugin_bundle(${target}): expects BUNDLE <folder> INFO_PLIST <file>")
  endif()
  set(contents ${KORVO_APP_BIN_DESTINATION}/${ARG_BUNDLE}/Contents)
  set_target_properties(${target} PROPERTIES
    INSTALL_RPATH "$ORIGIN/../../..;$ORIGIN/../../../../Resources/bin")
  install(TARGETS ${target} LIBRARY DESTINATION ${contents}/MacOS COMPONENT app)
  install(FILES ${ARG_INFO_PLIST} DESTINATION ${contents} COMPONENT app)
  get_target_property(module ${target} OUTPUT_NAME)
  if(NOT module)
    set(module ${target})
  endif()
  set_property(GLOBAL APPEND PROPERTY KORVO_INSTALLED_BUNDLES ${ARG_BUNDLE}/Contents/MacOS/${module})
  korvo_install_runtime_of(${target})
endfunction()

# The shared libraries of ours that `targets` load, walking the link libraries
# of every target of ours they reach. Imported targets and plain library names
# are the system's; generator expressions other than $<LINK_ONLY:...> are not
# followed.
function(korvo_shared_libraries_of out)
  set(pending ${ARGN})
  set(seen)
  set(shared)
  while(pending)
    list(POP_FRONT pending item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" item "${item}")
    if(NOT TARGET "${item}")
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    get_target_property(imported ${item} IMPORTED)
    if(imported OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(type ${item} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      list(APPEND shared ${item})
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      if(type STREQUAL "INTERFACE_LIBRARY" AND property STREQUAL "LINK_LIBRARIES")
        continue()
      endif()
      get_target_property(links ${item} ${property})
      if(links)
        list(APPEND pending ${links})
      endif()
    endforeach()
  endwhile()
  set(${out} ${shared} PARENT_SCOPE)
endfunction()

function(korvo_output_names out)
  set(names)
  foreach(target IN LISTS ARGN)
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
      set(name ${target})
    endif()
    list(APPEND names ${name})
  endforeach()
  list(JOIN names "," names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Runs at the end of the top-level folder, when every link library is known:
# installs what the installed targets load, and checks the installed folder.
function(korvo_install_app_runtime)
  get_property(installed GLOBAL PROPERTY KORVO_INSTALLED_TARGETS)
  if(NOT installed)
    return()
  endif()
  korvo_shared_libraries_of(libraries ${installed})
  foreach(library IN LISTS libraries)
    set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${library} LIBRARY DESTINATION ${KORVO_APP_BIN_DESTINATION} COMPONENT app)
  endforeach()
  if(KORVO_FUZZ)
    return()
  endif()
  get_property(addons GLOBAL PROPERTY KORVO_INSTALLED_ADDONS)
  get_property(programs GLOBAL PROPERTY KORVO_INSTALLED_PROGRAMS)
  get_property(bundles GLOBAL PROPERTY KORVO_INSTALLED_BUNDLES)
  korvo_output_names(addon_names ${addons})
  korvo_output_names(program_names ${programs})
  list(JOIN bundles "," bundles)
  korvo_node_test(AppInstalled.runs_on_its_own
    FILES tests/installed_app.test.mjs
    ENV
      "KORVO_CMAKE=${CMAKE_COMMAND}"
      "KORVO_BUILD_DIR=${PROJECT_BINARY_DIR}"
      "KORVO_APP_BIN_DESTINATION=${KORVO_APP_BIN_DESTINATION}"
      "KORVO_INSTALLED_ADDONS=${addon_names}"
      "KORVO_INSTALLED_PROGRAMS=${program_names}"
      "KORVO_INSTALLED_BUNDLES=${bundles}"
  )
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL korvo_install_app_runtime)
