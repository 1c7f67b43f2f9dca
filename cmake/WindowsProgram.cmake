# The Windows program's resources (icon, version information, manifest)
# and the Qt plugins linked into the static executables.

if(TARGET tuvra)
  # No console window; the image format plugins are not needed, the
  # pictures are compiled in.
  set_target_properties(tuvra PROPERTIES WIN32_EXECUTABLE ON)
  qt_import_plugins(tuvra EXCLUDE_BY_TYPE imageformats)

  # The icon converter runs on the build machine, so it is built with the
  # host's compiler and the host's Qt at configure time.
  set(tuvra_xpm_to_ico "${CMAKE_BINARY_DIR}/host/xpm-to-ico")
  set(tuvra_xpm_to_ico_source "${PROJECT_SOURCE_DIR}/tools/xpm-to-ico.cpp")
  # Rebuilt when missing or older than its source (IS_NEWER_THAN holds then).
  if("${tuvra_xpm_to_ico_source}" IS_NEWER_THAN "${tuvra_xpm_to_ico}")
    find_program(TUVRA_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    # qmake6 comes with qt6-base-dev and names where the host's Qt is.
    find_program(TUVRA_HOST_QMAKE NAMES qmake6 REQUIRED NO_CMAKE_PATH NO_CMAKE_FIND_ROOT_PATH)
    foreach(part IN ITEMS HEADERS LIBS)
      execute_process(
        COMMAND "${TUVRA_HOST_QMAKE}" -query "QT_INSTALL_${part}"
        OUTPUT_VARIABLE tuvra_host_qt_${part} OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE tuvra_host_result)
      if(NOT tuvra_host_result EQUAL 0 OR tuvra_host_qt_${part} STREQUAL "")
        message(FATAL_ERROR "The host tool xpm-to-ico needs the host's Qt (qt6-base-dev): qmake6 -query failed")
      endif()
    endforeach()
    set(tuvra_host_qt
      -I "${tuvra_host_qt_HEADERS}" -I "${tuvra_host_qt_HEADERS}/QtCore" -I "${tuvra_host_qt_HEADERS}/QtGui"
      -L "${tuvra_host_qt_LIBS}" -lQt6Gui -lQt6Core)
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/host")
    # Qt is built for position-independent code.
    execute_process(
      COMMAND "${TUVRA_HOST_CXX}" -std=c++20 -O1 -Wall -Wextra -fPIC
              -o "${tuvra_xpm_to_ico}" "${tuvra_xpm_to_ico_source}" ${tuvra_host_qt}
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
