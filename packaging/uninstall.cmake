# SPDX-License-Identifier: GPL-2.0-or-later
# Removes every file listed in an install manifest, then the folders of ours
# that are left empty:
#   cmake -DMANIFEST=.../install_manifest.txt [-DDESTDIR=/stage] -P uninstall.cmake
# The manifest lists the installed paths without DESTDIR, so a staged install
# is removed by giving the same DESTDIR again (DESTDIR in the environment
# counts too), as with any `make uninstall`.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} not found (run the install first)")
endif()
if(NOT DEFINED DESTDIR)
  set(DESTDIR "$ENV{DESTDIR}")
endif()
file(STRINGS "${MANIFEST}" files)
set(removed 0)
foreach(f IN LISTS files)
  set(f "${DESTDIR}${f}")
  if(IS_SYMLINK "${f}" OR EXISTS "${f}")
    message(STATUS "Removing ${f}")
    file(REMOVE "${f}")
    math(EXPR removed "${removed} + 1")
  else()
    message(STATUS "Already gone: ${f}")
  endif()
  # The documentation folder is ours alone; shared folders such as bin/ stay.
  get_filename_component(dir "${f}" DIRECTORY)
  if(dir MATCHES "/doc/varkel4-cli$" AND IS_DIRECTORY "${dir}")
    file(GLOB left "${dir}/*")
    if(NOT left)
      file(REMOVE_RECURSE "${dir}")
    endif()
  endif()
endforeach()
file(REMOVE "${MANIFEST}")
message(STATUS "Removed ${removed} files")
