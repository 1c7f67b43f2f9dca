# The command-line program's install rules: the program, its manual page
# and the guard's systemd unit. They go into the same package as the window.
include(GNUInstallDirs)

set(tuvra_cli_packaging "${PROJECT_SOURCE_DIR}/packaging")
set(tuvra_cli_generated "${CMAKE_BINARY_DIR}/packaging")
find_program(TUVRA_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT "${tuvra_cli_generated}/tuvra-cli.1.gz"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${tuvra_cli_generated}"
  COMMAND "${TUVRA_GZIP}" -9nc "${tuvra_cli_packaging}/tuvra-cli.1" > "${tuvra_cli_generated}/tuvra-cli.1.gz"
  DEPENDS "${tuvra_cli_packaging}/tuvra-cli.1"
  COMMENT "Compressing tuvra-cli.1.gz")
add_custom_target(tuvra_cli_manual ALL DEPENDS "${tuvra_cli_generated}/tuvra-cli.1.gz")

install(TARGETS tuvra-cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
if(CMAKE_OBJCOPY)
  # As for the window's program: a stripped install drops the compilers' notes.
  install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tuvra-cli\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
endif()
install(FILES "${tuvra_cli_generated}/tuvra-cli.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
# Under the prefix's lib/, where systemd looks (/usr/lib, /usr/local/lib).
install(FILES "${tuvra_cli_packaging}/tuvra-cli-guard@.service" DESTINATION "lib/systemd/system")
