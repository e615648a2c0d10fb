# Tolvaner opens whatever JPEG a file manager hands it, unasked, so the programs that ship are built with the
# protections Debian builds its packages with (dpkg-buildflags with DEB_BUILD_MAINT_OPTIONS=hardening=+all):
# fortified libc calls, stack protector, relocations read-only from start-up, a position-independent executable,
# and the stack clash and control-flow protection that dpkg adds from Debian 13 on. Only those flags are taken: the
# optimisation stays the build type's. They are written out here rather than read from dpkg-buildflags, so that a
# build without dpkg-dev, or on another distribution, is hardened the same.
#
# Release and RelWithDebInfo builds get them, but not the sanitizer build: AddressSanitizer does not intercept the
# *_chk functions that _FORTIFY_SOURCE calls, so fortification would hide the very overflows that build is there to
# find, and __longjmp_chk (our libjpeg error path) would leave the stack it unwinds poisoned.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

set(TOLVANER_HARDENED OFF)
if(NOT TOLVANER_SANITIZE)
  # Debian's compiler makes position-independent executables unasked, and dpkg-buildflags adds nothing for them.
  # Only a compiler that does not is asked to, as CMake's way also compiles static libraries with -fPIC, which
  # changes what GCC 12 inlines and warns about in code that builds cleanly today.
  check_cxx_source_compiles("#ifndef __PIE__\n#error not PIE\n#endif\nint main() { return 0; }"
                            TOLVANER_COMPILER_MAKES_PIE)
  if(NOT TOLVANER_COMPILER_MAKES_PIE)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    check_pie_supported(LANGUAGES CXX)
  endif()
  # -U first: toolchains that define _FORTIFY_SOURCE themselves would otherwise warn of a redefinition.
  set(hardening_compile_options -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat
                                -Werror=format-security)
  # Both exist only on some architectures (control-flow protection on x86).
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "TOLVANER_HAS${flag}" supported)
    check_cxx_compiler_flag(${flag} ${supported})
    if(${supported})
      list(APPEND hardening_compile_options ${flag})
    endif()
  endforeach()
  set(hardened_configs $<CONFIG:Release,RelWithDebInfo>)
  add_compile_options("$<${hardened_configs}:${hardening_compile_options}>")
  add_link_options("$<${hardened_configs}:LINKER:-z,relro,-z,now>")
  # For the tests that check the programs as built.
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
    set(TOLVANER_HARDENED ON)
  endif()
endif()
