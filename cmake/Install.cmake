# Installation into the usual Linux places and a Debian package through CPack.
# Included by the top-level CMakeLists once the program's target exists.

if(TARGET tuvra)
  include(GNUInstallDirs)

  set(tuvra_resources "${PROJECT_SOURCE_DIR}/resources")
  # Desktops show the application icon, the one with the transparent background.
  set(tuvra_icon_xpm "${tuvra_resources}/icons/padlock-transparent.xpm")

  # The icon theme wants PNG; Qt, already needed for the program, converts it.
  add_executable(tuvra_xpm_to_png "${CMAKE_CURRENT_LIST_DIR}/xpm-to-png.cpp")
  target_link_libraries(tuvra_xpm_to_png PRIVATE Qt6::Gui)
  set(tuvra_icon_png "${CMAKE_CURRENT_BINARY_DIR}/tuvra.png")
  add_custom_command(
    OUTPUT "${tuvra_icon_png}"
    COMMAND tuvra_xpm_to_png "${tuvra_icon_xpm}" "${tuvra_icon_png}"
    DEPENDS tuvra_xpm_to_png "${tuvra_icon_xpm}"
    COMMENT "Converting the application icon to PNG"
    VERBATIM)
  add_custom_target(tuvra_icon_png ALL DEPENDS "${tuvra_icon_png}")

  install(TARGETS tuvra RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(FILES "${tuvra_resources}/tuvra.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${tuvra_icon_png}"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps")
  # For desktops that look only in the old pixmaps folder.
  install(FILES "${tuvra_icon_xpm}"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/pixmaps" RENAME tuvra.xpm)

  set(TUVRA_DEB_MAINTAINER "Quibrel_lab <quibrel-lab@example.org>"
      CACHE STRING "Maintainer field of the Debian package")

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME tuvra)
  set(CPACK_PACKAGE_VENDOR Quibrel_lab)
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reserves disk space with a filler file")
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
      "Тувра is a small window that reserves disk space: it writes the filler\n"
      "file Rez.rez of the chosen size (Gb, Mb, Kb or Byte) into the directory\n"
      "it is started from, and cuts the file back to zero length to give the\n"
      "space back. Its texts are in Russian.")
  set(CPACK_PACKAGE_CONTACT "${TUVRA_DEB_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TUVRA_DEB_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_STRIP_FILES ON)
  find_program(TUVRA_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(TUVRA_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    message(STATUS "dpkg-shlibdeps not found: the .deb will declare no dependencies")
  endif()
  include(CPack)
endif()
