# Installation into the usual Linux places and a Debian package through CPack.
# Included by the top-level CMakeLists once the program's target exists.

if(NOT TARGET tuvra)
  return()
endif()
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
set(tuvra_generated "${CMAKE_CURRENT_BINARY_DIR}/packaging")

# Icons of the hicolor theme, one for each row of the icon table. The icons
# test reads the table from the header written below.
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
  install(FILES "${png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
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
configure_file("${tuvra_packaging}/copyright.in" "${tuvra_generated}/copyright" @ONLY)
configure_file("${tuvra_packaging}/changelog.Debian.in" "${tuvra_generated}/changelog.Debian" @ONLY)
configure_file("${tuvra_packaging}/tuvra.metainfo.xml.in"
               "${tuvra_generated}/${TUVRA_APP_ID}.metainfo.xml" @ONLY)

# Debian wants the manual page and the changelog compressed at the
# strongest level, without a time stamp (so that builds are reproducible).
find_program(TUVRA_GZIP gzip REQUIRED)
set(tuvra_compressed)
foreach(pair "${tuvra_packaging}/tuvra.1|tuvra.1.gz"
             "${tuvra_generated}/changelog.Debian|changelog.Debian.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 input)
  list(GET pair 1 output)
  add_custom_command(
    OUTPUT "${tuvra_generated}/${output}"
    COMMAND "${TUVRA_GZIP}" -9nc "${input}" > "${tuvra_generated}/${output}"
    DEPENDS "${input}"
    COMMENT "Compressing ${output}")
  list(APPEND tuvra_compressed "${tuvra_generated}/${output}")
endforeach()
add_custom_target(tuvra_compressed_docs ALL DEPENDS ${tuvra_compressed})

install(TARGETS tuvra RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# A stripped install (cpack, cmake --install --strip) also drops the
# compilers' identification notes, as Debian's dh_strip does.
if(CMAKE_OBJCOPY)
  install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tuvra\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
endif()
install(FILES "${tuvra_resources}/tuvra.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
# For desktops that look only in the old pixmaps folder.
install(FILES "${tuvra_resources}/icons/padlock-transparent.xpm"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/pixmaps" RENAME tuvra.xpm)
install(FILES "${tuvra_generated}/${TUVRA_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${tuvra_generated}/tuvra.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${tuvra_generated}/copyright" "${tuvra_generated}/changelog.Debian.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# Only the Debian package carries lintian's overrides.
install(FILES "${tuvra_packaging}/lintian-overrides" RENAME tuvra
        DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides"
        COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
# The package holds the default component and the Debian-only one.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};tuvra;Unspecified;/"
    "${CMAKE_BINARY_DIR};tuvra;deb;/")
set(CPACK_PACKAGE_NAME tuvra)
set(CPACK_PACKAGE_VENDOR "${TUVRA_DEVELOPER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${TUVRA_PACKAGE_REVISION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reserve disk space with a filler file and give it back")
# CPack puts the summary first; the English text, then the Russian one.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Тувра is a small window that reserves disk space: it writes the filler\n"
    "file Rez.rez of the chosen size (Gb, Mb, Kb or Byte) into the directory\n"
    "it is started from, and cuts the file back to zero length to give the\n"
    "space back. Its texts are in Russian. The command tuvra-cli does the same\n"
    "without a window and can guard the reserve, releasing it when the disk\n"
    "fills (a systemd unit, not enabled).\n"
    "\n"
    "Тувра — небольшое окно, которое резервирует место на диске: оно\n"
    "записывает файл-заполнитель Rez.rez выбранного размера (Gb, Mb, Kb или\n"
    "Byte) в каталог, из которого запущено, и обрезает файл до нулевой длины,\n"
    "чтобы вернуть место. Команда tuvra-cli делает то же без окна и может\n"
    "охранять резерв, освобождая его, когда диск заполняется (служба systemd,\n"
    "не включена).")
set(CPACK_PACKAGE_CONTACT "${TUVRA_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TUVRA_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TUVRA_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# DejaVu Sans Condensed keeps the texts within their places; qt6-wayland
# lets the window run natively on a Wayland desktop; qt6-translations-l10n
# gives Qt's own texts (the error box's button) in the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-extra, qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
find_program(TUVRA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TUVRA_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found: the .deb will declare no dependencies")
endif()
include(CPack)
