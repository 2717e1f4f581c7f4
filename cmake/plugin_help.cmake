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

# plugin_tests_file(NAME DIR) writes DIR/NAME.cc-tst, the test and demo blocks (the %! lines) of
# plugins/NAME.m, where Octave's test and demo look for those of a compiled function that has no
# .m file beside it (the Octave-native modules; pkg install ships the same file).
function(plugin_tests_file name dir)
  file(STRINGS ${PROJECT_SOURCE_DIR}/plugins/${name}.m lines REGEX "^%!")
  list(JOIN lines "\n" text)
  file(CONFIGURE OUTPUT ${dir}/${name}.cc-tst
       CONTENT "## Generated from plugins/${name}.m.\n${text}\n" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/plugins/${name}.m)
endfunction()
