# SPDX-License-Identifier: GPL-2.0-or-later
# 32-bit Windows with MinGW-w64 (posix threads): the shipped programs.
#   cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-win32.cmake
set(VARKEL_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
