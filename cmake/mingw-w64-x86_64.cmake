# Cross toolchain for Windows x86-64 with Debian's mingw-w64 GCC 12.
#
#   prefix=$(scripts/windows-deps.sh | tail -n1)
#   cmake -B build-win -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake -DKELVO_WINDOWS_DEPS="$prefix"
#
# The posix-threads compilers are required: the win32-threads ones lack std::thread and std::mutex.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KELVO_MINGW_TRIPLET x86_64-w64-mingw32)
set(KELVO_MINGW_SYSROOT /usr/${KELVO_MINGW_TRIPLET})

set(CMAKE_C_COMPILER ${KELVO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELVO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KELVO_MINGW_TRIPLET}-windres)

# The static dependency prefix made by scripts/windows-deps.sh (the last line it prints).
if(NOT KELVO_WINDOWS_DEPS AND DEFINED ENV{KELVO_WINDOWS_DEPS})
  set(KELVO_WINDOWS_DEPS "$ENV{KELVO_WINDOWS_DEPS}")
endif()
set(KELVO_WINDOWS_DEPS "${KELVO_WINDOWS_DEPS}" CACHE PATH "Prefix with the cross-built Windows dependencies")
if(NOT IS_DIRECTORY "${KELVO_WINDOWS_DEPS}")
  message(FATAL_ERROR "KELVO_WINDOWS_DEPS must name the folder printed by scripts/windows-deps.sh "
                      "(got '${KELVO_WINDOWS_DEPS}')")
endif()
# try_compile projects read this file again and need the same value.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELVO_WINDOWS_DEPS)

# Headers and libraries come only from the prefix and the mingw sysroot, never from the host.
set(CMAKE_FIND_ROOT_PATH "${KELVO_WINDOWS_DEPS}" "${KELVO_MINGW_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config likewise sees only the target's .pc files.
set(ENV{PKG_CONFIG_LIBDIR}
    "${KELVO_WINDOWS_DEPS}/lib/pkgconfig:${KELVO_WINDOWS_DEPS}/share/pkgconfig:${KELVO_MINGW_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Debian's mingw zlib ships both libz.a and an import library; only the static one keeps zlib1.dll away.
set(ZLIB_USE_STATIC_LIBS ON)

# libgcc, libstdc++ and winpthreads linked in: the .exe needs no DLL that Windows does not ship.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Lets CTest (and gtest_discover_tests) run the test programs.
find_program(KELVO_WINE wine)
if(KELVO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env WINEDEBUG=-all ${KELVO_WINE})
endif()
