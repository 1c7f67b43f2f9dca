# Cross-compiling for Windows x86-64 with Debian's mingw-w64 (posix threads,
# which std::thread and std::mutex need). Used for Qt, GoogleTest and tuvra.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TUVRA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TUVRA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TUVRA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TUVRA_MINGW_TRIPLE}-windres)

# Libraries built for mingw live outside the system root; the prefixes on
# CMAKE_PREFIX_PATH (Qt, GoogleTest) are roots too, so ONLY finds them.
set(CMAKE_FIND_ROOT_PATH /usr/${TUVRA_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# How the Windows programs run here (Wine, as which user) is the project's
# business: cmake/Windows.cmake sets the emulator.
