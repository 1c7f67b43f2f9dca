# The Windows program's resources (icon, version information, manifest)
# and the Qt plugins linked into the static executables.

if(TARGET tuvra)
  # No console window; the image format plugins are not needed, the
  # pictures are compiled in.
  set_target_properties(tuvra PROPERTIES WIN32_EXECUTABLE ON)
  qt_import_plugins(tuvra EXCLUDE_BY_TYPE imageformats)

  # The icon converter runs on the build machine, so it is built with the
  # host's compiler at configure time.
  set(tuvra_xpm_to_ico "${CMAKE_BINARY_DIR}/host/xpm-to-ico")
  # It shares the program's XPM reader.
  set(tuvra_xpm_reader "${PROJECT_SOURCE_DIR}/src/app")
  set(tuvra_xpm_to_ico_sources "${CMAKE_CURRENT_LIST_DIR}/xpm-to-ico.cpp" "${tuvra_xpm_reader}/XpmPixels.cpp")
  # Rebuilt when missing or older than a source (IS_NEWER_THAN holds then).
  set(tuvra_xpm_to_ico_stale OFF)
  foreach(source IN LISTS tuvra_xpm_to_ico_sources ITEMS "${tuvra_xpm_reader}/XpmPixels.h")
    if("${source}" IS_NEWER_THAN "${tuvra_xpm_to_ico}")
      set(tuvra_xpm_to_ico_stale ON)
    endif()
  endforeach()
  if(tuvra_xpm_to_ico_stale)
    find_program(TUVRA_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/host")
    execute_process(
      COMMAND "${TUVRA_HOST_CXX}" -std=c++20 -O1 -Wall -Wextra -I "${tuvra_xpm_reader}"
              -o "${tuvra_xpm_to_ico}" ${tuvra_xpm_to_ico_sources}
      RESULT_VARIABLE tuvra_host_result)
    if(NOT tuvra_host_result EQUAL 0)
      message(FATAL_ERROR "Building the host tool xpm-to-ico failed")
    endif()
  endif()

  set(tuvra_windows_resources "${PROJECT_SOURCE_DIR}/resources/windows")
  set(TUVRA_ICO "${CMAKE_BINARY_DIR}/tuvra.ico")
  set(tuvra_icon_xpm "${PROJECT_SOURCE_DIR}/resources/icons/padlock-transparent.xpm")
  add_custom_command(
    OUTPUT "${TUVRA_ICO}"
    COMMAND "${tuvra_xpm_to_ico}" "${tuvra_icon_xpm}" "${TUVRA_ICO}"
    DEPENDS "${tuvra_icon_xpm}" "${tuvra_xpm_to_ico}"
    COMMENT "Converting the application icon to ICO"
    VERBATIM)

  set(TUVRA_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0")
  set(TUVRA_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
  set(TUVRA_MANIFEST "${CMAKE_BINARY_DIR}/tuvra.manifest")
  configure_file("${tuvra_windows_resources}/tuvra.manifest" "${TUVRA_MANIFEST}" @ONLY)
  configure_file("${tuvra_windows_resources}/tuvra.rc.in" "${CMAKE_BINARY_DIR}/tuvra.rc" @ONLY)
  set_source_files_properties("${CMAKE_BINARY_DIR}/tuvra.rc" TARGET_DIRECTORY tuvra PROPERTIES
    OBJECT_DEPENDS "${TUVRA_ICO};${TUVRA_MANIFEST}")
  add_custom_target(tuvra_windows_icon DEPENDS "${TUVRA_ICO}")
  add_dependencies(tuvra tuvra_windows_icon)
  target_sources(tuvra PRIVATE "${CMAKE_BINARY_DIR}/tuvra.rc")
endif()

# A static Qt links only the windows platform plugin by default; the test
# programs run on the offscreen one.
function(tuvra_import_offscreen directory)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      qt_import_plugins(${target} INCLUDE Qt6::QOffscreenIntegrationPlugin)
    endif()
  endforeach()
  get_property(children DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    tuvra_import_offscreen("${child}")
  endforeach()
endfunction()
if(TUVRA_GUI AND TUVRA_TESTS)
  tuvra_import_offscreen("${PROJECT_SOURCE_DIR}/tests")
endif()

# What ./build-windows packs into the installer (scripts/make-msi): the
# version and the programs built.
if(TARGET tuvra)
  set(tuvra_installer_programs "$<TARGET_FILE:tuvra>")
  if(TARGET tuvra-cli)
    string(APPEND tuvra_installer_programs " $<TARGET_FILE:tuvra-cli>")
  endif()
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/installer.env" CONTENT
"installer_version=${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0
installer_programs=(${tuvra_installer_programs})
")
endif()
