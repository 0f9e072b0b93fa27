# Cross build for 64-bit Windows with MinGW-w64 (the POSIX-threads flavour of
# the compiler), statically linked so that ovrank.exe needs no DLL beside it.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# When wine is installed, the test programs run under it (gtest discovery and
# ctest); give -DCMAKE_CROSSCOMPILING_EMULATOR=... to choose another runner.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OVRANK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OVRANK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OVRANK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OVRANK_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${OVRANK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(OVRANK_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(OVRANK_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${OVRANK_WINE})
  endif()
endif()
