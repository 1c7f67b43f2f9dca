# Installation into the usual Linux places and the Debian packages through
# CPack: tuvra (the window) and tuvra-cli (the command line, without Qt),
# each from its own install component. Included by the top-level
# CMakeLists once the programs' targets exist; with -DTUVRA_GUI=OFF only
# tuvra-cli is there.

include(GNUInstallDirs)

set(TUVRA_PACKAGE_REVISION 1 CACHE STRING
    "Debian revision of the package: the part after the version, raised for each new package of one version")
set(TUVRA_DEB_MAINTAINER "Quibrel_lab <quibrel-lab@example.org>" CACHE STRING
    "Maintainer of the Debian package, as \"Name <address>\"")
set(TUVRA_HOMEPAGE "https://quibrel-lab.example.org/tuvra" CACHE STRING
    "Home page of the program (without a final /); the screenshot lies under docs/ there")
# AppStream's component ID, reverse-DNS of the home page's host.
set(TUVRA_APP_ID org.example.quibrel_lab.tuvra)
set(TUVRA_DEVELOPER Quibrel_lab)
set(TUVRA_DEB_VERSION "${PROJECT_VERSION}-${TUVRA_PACKAGE_REVISION}")

set(tuvra_resources "${PROJECT_SOURCE_DIR}/resources")
set(tuvra_packaging "${PROJECT_SOURCE_DIR}/packaging")
set(tuvra_generated "${CMAKE_BINARY_DIR}/packaging")
find_program(TUVRA_GZIP gzip REQUIRED)

# Each package carries the copyright, the changelog (gzipped at the
# strongest level, without a time stamp, so that builds are reproducible)
# and lintian's overrides in its own name. Only the Debian packages carry
# the overrides.
configure_file("${tuvra_packaging}/copyright.in" "${tuvra_generated}/copyright" @ONLY)
configure_file("${tuvra_packaging}/changelog.Debian.in" "${tuvra_generated}/changelog.Debian" @ONLY)
add_custom_command(
  OUTPUT "${tuvra_generated}/changelog.Debian.gz"
  COMMAND "${TUVRA_GZIP}" -9nc "${tuvra_generated}/changelog.Debian" > "${tuvra_generated}/changelog.Debian.gz"
  DEPENDS "${tuvra_generated}/changelog.Debian"
  COMMENT "Compressing changelog.Debian.gz")
add_custom_target(tuvra_changelog ALL DEPENDS "${tuvra_generated}/changelog.Debian.gz")
function(tuvra_package_docs package component)
  install(FILES "${tuvra_generated}/copyright" "${tuvra_generated}/changelog.Debian.gz"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${package}" COMPONENT ${component})
  set(TUVRA_LINTIAN_PACKAGE ${package})
  configure_file("${tuvra_packaging}/lintian-overrides.in" "${tuvra_generated}/lintian-overrides.${package}" @ONLY)
  install(FILES "${tuvra_generated}/lintian-overrides.${package}" RENAME ${package}
          DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()

include("${PROJECT_SOURCE_DIR}/cmake/InstallCli.cmake")
tuvra_package_docs(tuvra-cli cli)
set(tuvra_components cli)

if(TARGET tuvra)
  # Icons of the hicolor theme, one for each row of the icon table. The
  # icons test reads the table from the header written below.
  include("${PROJECT_SOURCE_DIR}/cmake/Icons.cmake")
  add_executable(tuvra_xpm_to_png "${PROJECT_SOURCE_DIR}/tools/xpm-to-png.cpp")
  target_link_libraries(tuvra_xpm_to_png PRIVATE Qt6::Gui)
  set(TUVRA_ICON_DIR "${CMAKE_CURRENT_BINARY_DIR}/icons")
  set(tuvra_icon_files)
  set(tuvra_icon_rows)
  while(tuvra_icon_table)
    list(POP_FRONT tuvra_icon_table size drawing scale)
    string(APPEND tuvra_icon_rows "    {${size}, \"${drawing}\", ${scale}},\n")
    set(xpm "${tuvra_resources}/icons/${drawing}.xpm")
    set(png "${TUVRA_ICON_DIR}/${size}x${size}/tuvra.png")
    add_custom_command(
      OUTPUT "${png}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${TUVRA_ICON_DIR}/${size}x${size}"
      COMMAND tuvra_xpm_to_png "${xpm}" ${scale} ${size} "${png}"
      DEPENDS tuvra_xpm_to_png "${xpm}"
      COMMENT "Making the ${size}x${size} icon from ${drawing}.xpm"
      VERBATIM)
    list(APPEND tuvra_icon_files "${png}")
    install(FILES "${png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" COMPONENT gui)
  endwhile()
  add_custom_target(tuvra_icons ALL DEPENDS ${tuvra_icon_files})
  set(TUVRA_ICON_TABLE_DIR "${tuvra_generated}")
  file(CONFIGURE OUTPUT "${TUVRA_ICON_TABLE_DIR}/IconTable.h" @ONLY CONTENT [[
  #pragma once
  // The hicolor icons the build makes, from the table in cmake/Icons.cmake.

  struct IconRow {
      int size;
      const char* drawing; // resources/icons/<drawing>.xpm
      int scale;           // each pixel of the drawing repeated scale times
  };

  inline constexpr IconRow kIconTable[] = {
  @tuvra_icon_rows@};
  ]])

  # Texts that carry the version, the maintainer or the home page.
  configure_file("${tuvra_packaging}/tuvra.metainfo.xml.in"
                 "${tuvra_generated}/${TUVRA_APP_ID}.metainfo.xml" @ONLY)
  add_custom_command(
    OUTPUT "${tuvra_generated}/tuvra.1.gz"
    COMMAND "${TUVRA_GZIP}" -9nc "${tuvra_packaging}/tuvra.1" > "${tuvra_generated}/tuvra.1.gz"
    DEPENDS "${tuvra_packaging}/tuvra.1"
    COMMENT "Compressing tuvra.1.gz")
  add_custom_target(tuvra_compressed_docs ALL DEPENDS "${tuvra_generated}/tuvra.1.gz")

  install(TARGETS tuvra RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT gui)
  # A stripped install (cpack, cmake --install --strip) also drops the
  # compilers' identification notes, as Debian's dh_strip does.
  if(CMAKE_OBJCOPY)
    install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tuvra\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT gui)
  endif()
  install(FILES "${tuvra_resources}/tuvra.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT gui)
  # For desktops that look only in the old pixmaps folder.
  install(FILES "${tuvra_resources}/icons/padlock-transparent.xpm"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/pixmaps" RENAME tuvra.xpm COMPONENT gui)
  install(FILES "${tuvra_generated}/${TUVRA_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo"
          COMPONENT gui)
  install(FILES "${tuvra_generated}/tuvra.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT gui)
  tuvra_package_docs(tuvra gui)
  list(APPEND tuvra_components gui)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${tuvra_components})
set(CPACK_PACKAGE_NAME tuvra)
set(CPACK_PACKAGE_VENDOR "${TUVRA_DEVELOPER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${TUVRA_PACKAGE_REVISION}")
set(CPACK_PACKAGE_CONTACT "${TUVRA_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TUVRA_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TUVRA_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
find_program(TUVRA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TUVRA_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found: the .deb files will declare no dependencies")
endif()

# The window. CPack puts the summary first; the English text, then the
# Russian one.
set(CPACK_DEBIAN_GUI_PACKAGE_NAME tuvra)
set(CPACK_COMPONENT_GUI_DESCRIPTION "reserve disk space with a filler file and give it back
Тувра is a small window that reserves disk space: it writes the filler
file Rez.rez of the chosen size (Gb, Mb, Kb or Byte) into the directory
it is started from, and cuts the file back to zero length to give the
space back. Its texts are in Russian. The package tuvra-cli does the same
without a window.

Тувра — небольшое окно, которое резервирует место на диске: оно
записывает файл-заполнитель Rez.rez выбранного размера (Gb, Mb, Kb или
Byte) в каталог, из которого запущено, и обрезает файл до нулевой длины,
чтобы вернуть место. Пакет tuvra-cli делает то же без окна.")
# DejaVu Sans Condensed keeps the texts within their places; qt6-wayland
# lets the window run natively on a Wayland desktop; qt6-translations-l10n
# gives Qt's own texts (the error box's button) in the user's language.
set(CPACK_DEBIAN_GUI_PACKAGE_RECOMMENDS "fonts-dejavu-extra, qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_GUI_PACKAGE_SUGGESTS tuvra-cli)

# The command line, for servers: no Qt. Its maintainer scripts tell
# systemd of the unit, enable nothing, and stop the running guards on
# removal.
set(CPACK_DEBIAN_CLI_PACKAGE_NAME tuvra-cli)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION admin)
set(CPACK_COMPONENT_CLI_DESCRIPTION "reserve disk space with a filler file, and guard it
tuvra-cli writes the filler file Rez.rez of a given size (5G, 10GiB, 5%)
into a folder and cuts it back to zero length to give the space back, as
the window tuvra does. Its guard releases the reserve when the space
available falls below a mark, so that a filling disk leaves room for the
recovery, and writes it again once there is room (a systemd unit, not
enabled). Its status is also given as JSON and in the Prometheus text
format. Messages are in English, or in Russian under a Russian locale.")
foreach(script postinst prerm postrm)
  configure_file("${tuvra_packaging}/tuvra-cli.${script}" "${tuvra_generated}/cli-scripts/${script}" @ONLY)
  list(APPEND tuvra_cli_scripts "${tuvra_generated}/cli-scripts/${script}")
endforeach()
set(CPACK_DEBIAN_CLI_PACKAGE_CONTROL_EXTRA ${tuvra_cli_scripts})
set(CPACK_DEBIAN_CLI_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
