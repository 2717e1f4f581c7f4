# manifest.cmake: the build manifest gateway/build-manifest.txt for CMake (CMakeLists.txt and
# fuzz/CMakeLists.txt include it), and the module targets built from it.
#   SPK_ROOT        the source root
#   SPK_<SETTING>   every setting of the manifest, upper-cased, as a list (SPK_MEX_SOURCES,
#                   SPK_CXX_STANDARD, ...); the paths of plugin_list, *_sources and *_includes
#                   absolute, SPK_CORE_SOURCES the files its pattern matches
#   PLUGINS         the plug-ins' names, from the lines of plugin_list that match plugin_line
get_filename_component(SPK_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(_spk_manifest ${SPK_ROOT}/gateway/build-manifest.txt)
file(STRINGS ${_spk_manifest} _spk_settings REGEX "^[a-z_]+ *=")
foreach(_line IN LISTS _spk_settings)
  string(REGEX MATCH "^([a-z_]+) *= *(.*)" _ "${_line}")
  string(TOUPPER ${CMAKE_MATCH_1} _name)
  string(STRIP "${CMAKE_MATCH_2}" _value)
  string(REGEX REPLACE " +" ";" _value "${_value}")
  if(_name MATCHES "^PLUGIN_LIST$|_SOURCES$|_INCLUDES$")
    list(TRANSFORM _value PREPEND ${SPK_ROOT}/)
  endif()
  set(SPK_${_name} ${_value})
endforeach()
file(GLOB SPK_CORE_SOURCES CONFIGURE_DEPENDS ${SPK_CORE_SOURCES})

file(STRINGS ${SPK_PLUGIN_LIST} PLUGINS REGEX "${SPK_PLUGIN_LINE}")
list(TRANSFORM PLUGINS REPLACE "${SPK_PLUGIN_LINE}.*" "\\1")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_spk_manifest} ${SPK_PLUGIN_LIST})

# spk_backend(TARGET BACKEND [SOURCE...]): the object library of the back end BACKEND (mex, oct)
# from its manifest sources and any SOURCE; its include folders and flags reach every module that
# links it, its backend_includes its own sources alone.
function(spk_backend target backend)
  string(TOUPPER ${backend} b)
  add_library(${target} OBJECT ${SPK_${b}_SOURCES} ${ARGN})
  target_include_directories(${target} PUBLIC ${SPK_${b}_INCLUDES} PRIVATE ${SPK_${b}_BACKEND_INCLUDES})
  target_compile_options(${target} PUBLIC ${SPK_${b}_CXXFLAGS})
endfunction()

# spk_plugin_module(TARGET NAME BACKEND SUFFIX DIR): the module DIR/NAME SUFFIX, plugins/NAME.cpp
# over the back end's object library BACKEND.
function(spk_plugin_module target name backend suffix dir)
  add_library(${target} MODULE ${SPK_ROOT}/plugins/${name}.cpp)
  target_link_libraries(${target} PRIVATE ${backend})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} PREFIX "" SUFFIX ${suffix}
    LIBRARY_OUTPUT_DIRECTORY ${dir})
endfunction()

# spk_standin(PREFIX FRAME DIR): the stand-in host for C++ tests, the shared library
# PREFIXstandin, and every plug-in as a module for it, PREFIXstandin_<name> (DIR/<name>.so): the
# MEX back end over the stand-in's mex.h and FRAME (the frame's library), with the setter of the
# module's scratch failure hook, which the stand-in calls after loading it.
function(spk_standin prefix frame dir)
  add_library(${prefix}standin SHARED ${SPK_ROOT}/tests/standin/standin.cpp)
  target_include_directories(${prefix}standin PUBLIC ${SPK_ROOT}/tests/standin)
  set_target_properties(${prefix}standin PROPERTIES CXX_VISIBILITY_PRESET default)
  spk_backend(${prefix}gateway_standin mex ${SPK_ROOT}/tests/standin/hook.cpp)
  target_link_libraries(${prefix}gateway_standin PUBLIC ${frame} ${prefix}standin)
  foreach(p IN LISTS PLUGINS)
    spk_plugin_module(${prefix}standin_${p} ${p} ${prefix}gateway_standin .so ${dir})
  endforeach()
endfunction()
