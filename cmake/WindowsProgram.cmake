# The Windows programs' resources (icon, version information, manifest)
# and the Qt plugins linked into the static executables.

if(TARGET tuvra)
  # No console window; the image format plugins are not needed, the
  # pictures are compiled in.
  set_target_properties(tuvra PROPERTIES WIN32_EXECUTABLE ON)
  qt_import_plugins(tuvra EXCLUDE_BY_TYPE imageformats)

  # The icon converter runs on the build machine, so it is built with the
  # host's compiler and the host's Qt at configure time.
  set(tuvra_xpm_to_ico "${CMAKE_BINARY_DIR}/host/xpm-to-ico")
  set(tuvra_xpm_to_ico_sources "${PROJECT_SOURCE_DIR}/tools/xpm-to-ico.cpp" "${PROJECT_SOURCE_DIR}/tools/ScaledIcon.h")
  # Rebuilt when missing or older than a source (IS_NEWER_THAN holds then).
  set(tuvra_xpm_to_ico_stale OFF)
  foreach(source IN LISTS tuvra_xpm_to_ico_sources)
    if("${source}" IS_NEWER_THAN "${tuvra_xpm_to_ico}")
      set(tuvra_xpm_to_ico_stale ON)
    endif()
  endforeach()
  if(tuvra_xpm_to_ico_stale)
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
              -o "${tuvra_xpm_to_ico}" "${PROJECT_SOURCE_DIR}/tools/xpm-to-ico.cpp" ${tuvra_host_qt}
      RESULT_VARIABLE tuvra_host_result)
    if(NOT tuvra_host_result EQUAL 0)
      message(FATAL_ERROR "Building the host tool xpm-to-ico failed")
    endif()
  endif()

  # tuvra.ico: the sizes Explorer, the taskbar and the uninstall list ask
  # for, from the icon table; the resources' test reads them as
  # SIZE:DRAWING:SCALE,...
  include("${PROJECT_SOURCE_DIR}/cmake/Icons.cmake")
  set(TUVRA_ICO "${CMAKE_BINARY_DIR}/tuvra.ico")
  set(tuvra_ico_arguments)
  set(tuvra_ico_drawings)
  set(TUVRA_ICO_IMAGES)
  set(tuvra_windows_icon_sizes 16 24 32 48 256)
  while(tuvra_icon_table)
    list(POP_FRONT tuvra_icon_table size drawing scale)
    if(size IN_LIST tuvra_windows_icon_sizes)
      set(xpm "${PROJECT_SOURCE_DIR}/resources/icons/${drawing}.xpm")
      list(APPEND tuvra_ico_arguments "${xpm}" ${scale} ${size})
      list(APPEND tuvra_ico_drawings "${xpm}")
      list(APPEND TUVRA_ICO_IMAGES "${size}:${drawing}:${scale}")
    endif()
  endwhile()
  list(REMOVE_DUPLICATES tuvra_ico_drawings)
  if(TARGET exe_resources_test)
    list(JOIN TUVRA_ICO_IMAGES "," tuvra_ico_rows)
    target_compile_definitions(exe_resources_test PRIVATE TUVRA_ICO_IMAGES="${tuvra_ico_rows}")
  endif()
  add_custom_command(
    OUTPUT "${TUVRA_ICO}"
    COMMAND "${tuvra_xpm_to_ico}" "${TUVRA_ICO}" ${tuvra_ico_arguments}
    DEPENDS ${tuvra_ico_drawings} "${tuvra_xpm_to_ico}"
    COMMENT "Making the application icon tuvra.ico"
    VERBATIM)
  add_custom_target(tuvra_windows_icon DEPENDS "${TUVRA_ICO}")

  # Each program's resource file and manifest, configured from
  # resources/windows/: the icon, the version information and the manifest.
  set(TUVRA_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0")
  set(TUVRA_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
  function(tuvra_windows_resources target assembly description)
    set(TUVRA_ASSEMBLY "${assembly}")
    set(TUVRA_DESCRIPTION "${description}")
    set(TUVRA_FILE_NAME "${target}")
    set(TUVRA_MANIFEST "${CMAKE_BINARY_DIR}/${target}.manifest")
    set(rc "${CMAKE_BINARY_DIR}/${target}.rc")
    configure_file("${PROJECT_SOURCE_DIR}/resources/windows/tuvra.manifest" "${TUVRA_MANIFEST}" @ONLY)
    configure_file("${PROJECT_SOURCE_DIR}/resources/windows/tuvra.rc.in" "${rc}" @ONLY)
    set_source_files_properties("${rc}" TARGET_DIRECTORY ${target} PROPERTIES
      OBJECT_DEPENDS "${TUVRA_ICO};${TUVRA_MANIFEST}")
    add_dependencies(${target} tuvra_windows_icon)
    target_sources(${target} PRIVATE "${rc}")
  endfunction()
  tuvra_windows_resources(tuvra Quibrel_lab.Tuvra "Тувра: резервирование места на диске")
  if(TARGET tuvra-cli)
    tuvra_windows_resources(tuvra-cli Quibrel_lab.Tuvra.Cli "Тувра: резервирование места из командной строки")
  endif()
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
