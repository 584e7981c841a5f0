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

# korvo_node_addon(<target> OUTPUT_NAME <name> SOURCES ... [LIBS ...] [INSTALL])
# Builds <name>.node linked with addon-support; shared libraries of ours are
# found beside it through $ORIGIN. INSTALL puts it into the app's folder, and
# with it every shared library of ours it loads (see install.cmake).
function(korvo_node_addon target)
  cmake_parse_arguments(ARG "INSTALL" "OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".node" OUTPUT_NAME ${ARG_OUTPUT_NAME}
    INSTALL_RPATH "$ORIGIN")
  korvo_warnings(${target})
  target_link_libraries(${target} PRIVATE korvo_addon_support ${ARG_LIBS})
  if(ARG_INSTALL)
    install(TARGETS ${target} LIBRARY DESTINATION ${KORVO_APP_BIN_DESTINATION} COMPONENT app)
    set_property(GLOBAL APPEND PROPERTY KORVO_INSTALLED_ADDONS ${target})
    korvo_install_runtime_of(${target})
  endif()
endfunction()
