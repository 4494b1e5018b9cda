# SPDX-License-Identifier: GPL-2.0-or-later
# Shared part of the MinGW toolchain files. The including file sets
# VARKEL_MINGW_TRIPLET and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)

set(_triplet ${VARKEL_MINGW_TRIPLET})
# The posix-thread variants: std::thread and friends work, and the same
# runtime is used by every target of the build.
set(CMAKE_C_COMPILER ${_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_triplet}-windres)
set(CMAKE_AR ${_triplet}-ar CACHE FILEPATH "MinGW archiver")
set(CMAKE_RANLIB ${_triplet}-ranlib CACHE FILEPATH "MinGW ranlib")

# LZO is cross-compiled from Debian's source package into build/deps/<triplet>
# by cmake/build-lzo.sh; the Makefile does that before configuring, and a bare
# cmake run with this toolchain does it here when the library is missing.
if(NOT VARKEL_DEPS_DIR)
  if(DEFINED ENV{VARKEL_DEPS_DIR})
    set(VARKEL_DEPS_DIR "$ENV{VARKEL_DEPS_DIR}")
  else()
    get_filename_component(VARKEL_DEPS_DIR "${CMAKE_CURRENT_LIST_DIR}/../build/deps/${_triplet}" ABSOLUTE)
  endif()
endif()
set(VARKEL_DEPS_DIR "${VARKEL_DEPS_DIR}" CACHE PATH "Prefix of the cross-compiled dependencies")
if(NOT EXISTS "${VARKEL_DEPS_DIR}/lib/liblzo2.a")
  execute_process(
    COMMAND "${CMAKE_CURRENT_LIST_DIR}/build-lzo.sh" ${_triplet} "${VARKEL_DEPS_DIR}"
    RESULT_VARIABLE _lzo_result)
  if(NOT _lzo_result EQUAL 0)
    message(WARNING "cmake/build-lzo.sh ${_triplet} failed; LZO will not be found")
  endif()
endif()

# uchardet likewise, by cmake/build-uchardet.sh into its own folder.
if(NOT VARKEL_UCHARDET_DIR)
  get_filename_component(VARKEL_UCHARDET_DIR "${CMAKE_CURRENT_LIST_DIR}/../build/deps-uchardet/${_triplet}" ABSOLUTE)
endif()
set(VARKEL_UCHARDET_DIR "${VARKEL_UCHARDET_DIR}" CACHE PATH "Prefix of the cross-compiled uchardet")
if(NOT EXISTS "${VARKEL_UCHARDET_DIR}/lib/libuchardet.a")
  execute_process(
    COMMAND "${CMAKE_CURRENT_LIST_DIR}/build-uchardet.sh" ${_triplet} "${VARKEL_UCHARDET_DIR}"
    RESULT_VARIABLE _uchardet_result)
  if(NOT _uchardet_result EQUAL 0)
    message(WARNING "cmake/build-uchardet.sh ${_triplet} failed; uchardet will not be found")
  endif()
endif()

# libdeflate likewise, by cmake/build-libdeflate.sh into its own folder.
if(NOT VARKEL_LIBDEFLATE_DIR)
  get_filename_component(VARKEL_LIBDEFLATE_DIR "${CMAKE_CURRENT_LIST_DIR}/../build/deps-libdeflate/${_triplet}" ABSOLUTE)
endif()
set(VARKEL_LIBDEFLATE_DIR "${VARKEL_LIBDEFLATE_DIR}" CACHE PATH "Prefix of the cross-compiled libdeflate")
if(NOT EXISTS "${VARKEL_LIBDEFLATE_DIR}/lib/libdeflate.a")
  execute_process(
    COMMAND "${CMAKE_CURRENT_LIST_DIR}/build-libdeflate.sh" ${_triplet} "${VARKEL_LIBDEFLATE_DIR}"
    RESULT_VARIABLE _libdeflate_result)
  if(NOT _libdeflate_result EQUAL 0)
    message(WARNING "cmake/build-libdeflate.sh ${_triplet} failed; libdeflate will not be found")
  endif()
endif()

# libjpeg-turbo, and libpng with its zlib, likewise (cmake/build-jpeg.sh,
# cmake/build-png.sh), each into its own folder.
foreach(_dep JPEG PNG)
  string(TOLOWER ${_dep} _name)
  if(NOT VARKEL_${_dep}_DIR)
    get_filename_component(VARKEL_${_dep}_DIR "${CMAKE_CURRENT_LIST_DIR}/../build/deps-${_name}/${_triplet}" ABSOLUTE)
  endif()
  set(VARKEL_${_dep}_DIR "${VARKEL_${_dep}_DIR}" CACHE PATH "Prefix of the cross-compiled lib${_name}")
  if(NOT EXISTS "${VARKEL_${_dep}_DIR}/lib/lib${_name}.a")
    execute_process(
      COMMAND "${CMAKE_CURRENT_LIST_DIR}/build-${_name}.sh" ${_triplet} "${VARKEL_${_dep}_DIR}"
      RESULT_VARIABLE _dep_result)
    if(NOT _dep_result EQUAL 0)
      message(WARNING "cmake/build-${_name}.sh ${_triplet} failed; lib${_name} will not be found")
    endif()
  endif()
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/${_triplet} "${VARKEL_DEPS_DIR}" "${VARKEL_UCHARDET_DIR}"
    "${VARKEL_LIBDEFLATE_DIR}" "${VARKEL_JPEG_DIR}" "${VARKEL_PNG_DIR}")
list(APPEND CMAKE_PREFIX_PATH "${VARKEL_DEPS_DIR}" "${VARKEL_UCHARDET_DIR}" "${VARKEL_LIBDEFLATE_DIR}"
     "${VARKEL_JPEG_DIR}" "${VARKEL_PNG_DIR}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and other built programs run under Wine in a throwaway prefix inside
# build/ (next to the build folders), never the user's ~/.wine. The 32-bit
# programs run under 32-bit Wine, in a 32-bit prefix of their own.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  set(_wine_arch --win32)
  set(_prefix_name wineprefix32)
else()
  set(_wine_arch)
  set(_prefix_name wineprefix)
endif()
if(NOT VARKEL_WINEPREFIX)
  if(DEFINED ENV{VARKEL_WINEPREFIX})
    set(VARKEL_WINEPREFIX "$ENV{VARKEL_WINEPREFIX}")
  else()
    get_filename_component(VARKEL_WINEPREFIX "${CMAKE_BINARY_DIR}/../${_prefix_name}" ABSOLUTE)
  endif()
endif()
set(VARKEL_WINEPREFIX "${VARKEL_WINEPREFIX}" CACHE PATH "Wine prefix the built programs run in")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;--prefix=${VARKEL_WINEPREFIX}" ${_wine_arch})
