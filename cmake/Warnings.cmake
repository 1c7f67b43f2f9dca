# Warnings for every target of the project, chosen by compiler. Each target
# links tuvra_warnings (the top-level CMakeLists links it into all of them);
# TUVRA_WERROR makes the warnings fatal, as ./test does.

option(TUVRA_WERROR "Treat compiler warnings as errors" OFF)

add_library(tuvra_warnings INTERFACE)

if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
  # mingw's g++ reports GNU too, so the Windows build gets the same set.
  target_compile_options(tuvra_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wformat=2 -Wnon-virtual-dtor -Woverloaded-virtual
    $<$<BOOL:${TUVRA_WERROR}>:-Werror>)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "MSVC"
       OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
  target_compile_options(tuvra_warnings INTERFACE
    /W4 /permissive- $<$<BOOL:${TUVRA_WERROR}>:/WX>)
else()
  message(WARNING "No warning flags known for the ${CMAKE_CXX_COMPILER_ID} compiler")
endif()
