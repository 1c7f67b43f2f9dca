# The command-line program's install rules, component cli (the package
# tuvra-cli): the program, its manual page, its message catalogues and the
# guard's systemd unit.

set(tuvra_cli_packaging "${PROJECT_SOURCE_DIR}/packaging")
set(tuvra_cli_generated "${CMAKE_BINARY_DIR}/packaging")
add_custom_command(
  OUTPUT "${tuvra_cli_generated}/tuvra-cli.1.gz"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${tuvra_cli_generated}"
  COMMAND "${TUVRA_GZIP}" -9nc "${tuvra_cli_packaging}/tuvra-cli.1" > "${tuvra_cli_generated}/tuvra-cli.1.gz"
  DEPENDS "${tuvra_cli_packaging}/tuvra-cli.1"
  COMMENT "Compressing tuvra-cli.1.gz")
add_custom_target(tuvra_cli_manual ALL DEPENDS "${tuvra_cli_generated}/tuvra-cli.1.gz")

install(TARGETS tuvra-cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT cli)
if(CMAKE_OBJCOPY)
  # As for the window's program: a stripped install drops the compilers' notes.
  install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tuvra-cli\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT cli)
endif()
install(FILES "${tuvra_cli_generated}/tuvra-cli.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT cli)
install(DIRECTORY "${TUVRA_CLI_BUILD_LOCALEDIR}/" DESTINATION "${CMAKE_INSTALL_LOCALEDIR}" COMPONENT cli
        FILES_MATCHING PATTERN "*.mo")

# The unit starts the program where it is installed: the prefix is the
# install's own (/usr for the package, /usr/local for a plain
# cmake --install), so the unit is written at install time. The file in
# packaging/ names /usr/bin.
set(tuvra_cli_unit "${tuvra_cli_packaging}/tuvra-cli-guard@.service")
install(CODE "
  file(READ \"${tuvra_cli_unit}\" unit)
  string(REPLACE \"ExecStart=/usr/bin/tuvra-cli \"
         \"ExecStart=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tuvra-cli \" unit \"\${unit}\")
  file(WRITE \"${tuvra_cli_generated}/unit/tuvra-cli-guard@.service\" \"\${unit}\")
  # Under the prefix's lib/, where systemd looks (/usr/lib, /usr/local/lib).
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
       FILES \"${tuvra_cli_generated}/unit/tuvra-cli-guard@.service\")
" COMPONENT cli)
