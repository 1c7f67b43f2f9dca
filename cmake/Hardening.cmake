# Hardening of the program on ELF systems, as Debian builds its packages:
# checked buffer functions, a guarded stack, position-independent code and
# a read-only relocation table resolved at start-up. Off in sanitizer and
# fuzz builds, whose own instrumentation does this work and more.

option(TUVRA_HARDEN "Build with hardening flags (fortify, stack protector, PIE, full RELRO)" ON)

if(TUVRA_HARDEN AND NOT TUVRA_SANITIZE AND NOT TUVRA_FUZZ
   AND CMAKE_SYSTEM_NAME STREQUAL "Linux"
   AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  include(CheckCXXCompilerFlag)
  include(CheckPIESupported)

  # _FORTIFY_SOURCE acts only with optimisation (and warns without it).
  add_compile_options(
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
    -fstack-protector-strong)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "TUVRA_HAS${flag}" var)
    check_cxx_compiler_flag(${flag} ${var})
    if(${var})
      add_compile_options(${flag})
    endif()
  endforeach()

  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
