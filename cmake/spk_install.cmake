# spk_install.cmake: the installed tree and the CMake package of the kernels.
#
#   <prefix>/lib/libspk_kernels.a                 the host-free kernels (target spk::kernels)
#   <prefix>/include/spk/core/*.h                 their headers, included as <spk/core/pattern.h>
#   <prefix>/lib/cmake/spk/spkConfig.cmake        find_package(spk) (+ version and targets)
#   <prefix>/share/spk/mex/<name>.mex, <name>.m   the MEX modules with their help texts
#   <prefix>/share/spk/oct/<name>.oct, .cc-tst    the Octave-native modules (help compiled in),
#                                                 their test and demo blocks
#   <prefix>/share/spk/m/spk_*.m, Contents.m      the M-files; spk_setup finds ../mex from there
#
# The version is the project's, read from DESCRIPTION (the Octave package's) by CMakeLists.txt.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SPK_VERSION ${PROJECT_VERSION})

# The kernels under their exported name; the in-tree target stays `core`.
add_library(spk::kernels ALIAS core)
set_target_properties(core PROPERTIES EXPORT_NAME kernels OUTPUT_NAME spk_kernels)
set_property(TARGET core PROPERTY INTERFACE_INCLUDE_DIRECTORIES
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(core PUBLIC cxx_std_20)
find_package(Threads REQUIRED)
target_link_libraries(core PUBLIC Threads::Threads)

set(SPK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/spk)
set(SPK_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/spk)
install(TARGETS core EXPORT spkTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT kernels)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/core/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/spk/core
  COMPONENT kernels FILES_MATCHING PATTERN "*.h")
install(EXPORT spkTargets NAMESPACE spk:: DESTINATION ${SPK_CMAKE_DIR} COMPONENT kernels)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/spkConfig.cmake.in
  ${PROJECT_BINARY_DIR}/spkConfig.cmake INSTALL_DESTINATION ${SPK_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR SPK_SHARE_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/spkConfigVersion.cmake
  VERSION ${SPK_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/spkConfig.cmake ${PROJECT_BINARY_DIR}/spkConfigVersion.cmake
  DESTINATION ${SPK_CMAKE_DIR} COMPONENT kernels)

# The host modules, when they are built, each folder with the help texts.
foreach(p IN LISTS PLUGINS)
  if(TARGET octave_${p})
    install(TARGETS octave_${p} LIBRARY DESTINATION ${SPK_SHARE_DIR}/mex COMPONENT modules)
    install(FILES ${PROJECT_SOURCE_DIR}/plugins/${p}.m DESTINATION ${SPK_SHARE_DIR}/mex COMPONENT modules)
  endif()
  if(TARGET octnative_${p})
    install(TARGETS octnative_${p} LIBRARY DESTINATION ${SPK_SHARE_DIR}/oct COMPONENT modules)
    install(FILES ${OCTAVE_NATIVE_DIR}/${p}.cc-tst DESTINATION ${SPK_SHARE_DIR}/oct COMPONENT modules)
  endif()
endforeach()
file(GLOB _spk_mfiles ${PROJECT_SOURCE_DIR}/mfiles/*.m)
install(FILES ${_spk_mfiles} DESTINATION ${SPK_SHARE_DIR}/m COMPONENT modules)
install(FILES ${PROJECT_SOURCE_DIR}/COPYING DESTINATION ${SPK_SHARE_DIR} COMPONENT kernels)
