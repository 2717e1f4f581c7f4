# plugin_help.cmake: plugin_help_header(NAME DIR) writes DIR/plugin_help.h, defining
# GW_PLUGIN_HELP as the help text of plugins/NAME.m (its leading comment block without the %),
# for the Octave-native modules, whose help lives in the module.
function(plugin_help_header name dir)
  file(STRINGS ${PROJECT_SOURCE_DIR}/plugins/${name}.m lines)
  set(text "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^%")
      break()
    endif()
    string(REGEX REPLACE "^% ?" "" line "${line}")
    string(REPLACE "\\" "\\\\" line "${line}")
    string(REPLACE "\"" "\\\"" line "${line}")
    string(APPEND text "    \"${line}\\n\" \\\n")
  endforeach()
  file(CONFIGURE OUTPUT ${dir}/plugin_help.h
       CONTENT "// Generated from plugins/${name}.m.\n#define GW_PLUGIN_HELP \\\n${text}    \"\"\n"
       @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/plugins/${name}.m)
endfunction()
