# SPDX-License-Identifier: GPL-2.0-or-later
# 64-bit Windows with MinGW-w64 (posix threads). Used for the test builds
# that run under Wine.
#   cmake -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-win64.cmake
set(VARKEL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
