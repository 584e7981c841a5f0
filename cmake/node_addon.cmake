# Node-API addons: MODULE libraries named <name>.node, built against the npm
# node-api-headers (not linked against node: its symbols resolve at load time),
# raw or through node-addon-api.
include_guard(GLOBAL)

set(KORVO_NODE_API_INCLUDE ${PROJECT_SOURCE_DIR}/node_modules/node-api-headers/include)
if(NOT EXISTS ${KORVO_NODE_API_INCLUDE}/node_api.h)
  message(FATAL_ERROR "node-api-headers are not installed: run scripts/setup.sh")
endif()
add_library(korvo_node_api INTERFACE)
target_include_directories(korvo_node_api SYSTEM INTERFACE ${KORVO_NODE_API_INCLUDE})
target_compile_definitions(korvo_node_api INTERFACE NAPI_VERSION=8)

# node-addon-api: the C++ layer over Node-API, header-only. A C++ exception that
# reaches it becomes a script error instead of ending the process.
set(KORVO_NODE_ADDON_API_INCLUDE ${PROJECT_SOURCE_DIR}/node_modules/node-addon-api)
if(NOT EXISTS ${KORVO_NODE_ADDON_API_INCLUDE}/napi.h)
  message(FATAL_ERROR "node-addon-api is not installed: run scripts/setup.sh")
endif()
add_library(korvo_node_addon_api INTERFACE)
target_include_directories(korvo_node_addon_api SYSTEM INTERFACE ${KORVO_NODE_ADDON_API_INCLUDE})
target_compile_definitions(korvo_node_addon_api INTERFACE
  NODE_ADDON_API_CPP_EXCEPTIONS NODE_ADDON_API_CPP_EXCEPTIONS_ALL NODE_ADDON_API_DISABLE_DEPRECATED)
target_link_libraries(korvo_node_addon_api INTERFACE korvo_node_api)

set(KORVO_ADDON_DESTINATION apps/desktop/resources/bin)

# korvo_node_addon(<target> OUTPUT_NAME <name> SOURCES ... [LIBS ...] [INSTALL])
# Builds <name>.node linked with addon-support; shared libraries of ours are
# found beside it through $ORIGIN. INSTALL puts it into the addons component,
# and with it every shared library of ours it loads, directly or through
# another one (collected once the whole project is configured).
function(korvo_node_addon target)
  cmake_parse_arguments(ARG "INSTALL" "OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".node" OUTPUT_NAME ${ARG_OUTPUT_NAME}
    INSTALL_RPATH "$ORIGIN")
  korvo_warnings(${target})
  target_link_libraries(${target} PRIVATE korvo_addon_support ${ARG_LIBS})
  if(ARG_INSTALL)
    install(TARGETS ${target} LIBRARY DESTINATION ${KORVO_ADDON_DESTINATION} COMPONENT addons)
    set_property(GLOBAL APPEND PROPERTY KORVO_INSTALLED_ADDONS ${target})
  endif()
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

# Runs at the end of the top-level folder, when every link library is known:
# installs what the installed addons load, and checks the installed folder.
function(korvo_install_addon_runtime)
  get_property(addons GLOBAL PROPERTY KORVO_INSTALLED_ADDONS)
  if(NOT addons)
    return()
  endif()
  korvo_shared_libraries_of(libraries ${addons})
  foreach(library IN LISTS libraries)
    set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${library} LIBRARY DESTINATION ${KORVO_ADDON_DESTINATION} COMPONENT addons)
  endforeach()
  set(names)
  foreach(addon IN LISTS addons)
    get_target_property(name ${addon} OUTPUT_NAME)
    list(APPEND names ${name})
  endforeach()
  list(JOIN names "," names)
  korvo_node_test(AddonsInstalled.load_on_their_own
    FILES addon-support/tests/installed_addons.test.mjs
    ENV
      "KORVO_CMAKE=${CMAKE_COMMAND}"
      "KORVO_BUILD_DIR=${PROJECT_BINARY_DIR}"
      "KORVO_ADDON_DESTINATION=${KORVO_ADDON_DESTINATION}"
      "KORVO_INSTALLED_ADDONS=${names}"
  )
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL korvo_install_addon_runtime)
