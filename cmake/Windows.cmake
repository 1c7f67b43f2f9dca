# The Windows program, cross-built with mingw-w64 (see ./build-windows):
# settings the targets are created with. cmake/WindowsProgram.cmake adds
# the resources and plugins once the targets exist.

# One static tuvra.exe that imports only system DLLs: no libstdc++, libgcc
# or winpthread DLL beside it.
add_link_options(-static)
# Debian's host rcc would compress with zstd, which this Qt cannot read
# (qt_add_resources takes these options too: Qt's Russian catalogue).
set(CMAKE_AUTORCC_OPTIONS --no-zstd)
# Listing the tests runs them under Wine, which is too slow to do at build
# time within gtest_discover_tests' limits; list them when ctest starts.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
# The test programs run under Wine through scripts/wine-run, which also
# chooses the user Wine runs as.
set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/wine-run")
# No link time in the executables' headers (COFF, export table, and so the
# PE checksum): two builds of the same sources give the same bytes.
add_link_options(-Wl,--no-insert-timestamp)
