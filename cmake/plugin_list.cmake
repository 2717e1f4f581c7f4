# plugin_list.cmake: PLUGINS, the plug-ins' names, read from their one list gateway/plugins.def.
get_filename_component(_plugin_def ${CMAKE_CURRENT_LIST_DIR}/../gateway/plugins.def ABSOLUTE)
file(STRINGS ${_plugin_def} _plugin_lines REGEX "^GW_PLUGIN\\(")
set(PLUGINS)
foreach(_line IN LISTS _plugin_lines)
  string(REGEX REPLACE "^GW_PLUGIN\\(([a-z0-9_]+)\\).*" "\\1" _p "${_line}")
  list(APPEND PLUGINS ${_p})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_plugin_def})
