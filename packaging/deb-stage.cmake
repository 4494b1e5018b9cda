# SPDX-License-Identifier: GPL-2.0-or-later
# Run by CPack on the staged package tree before the .deb is made: Debian
# wants manual pages compressed, and a copyright file and a changelog in the
# package's doc folder. A plain `make install` keeps the page as it is.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
set(docdirs)
foreach(path IN LISTS staged)
  if(path MATCHES "/share/man/man[1-9]/[^/]+\\.[1-9]$" AND NOT IS_DIRECTORY "${path}")
    execute_process(COMMAND gzip -9nf "${path}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "gzip ${path} failed")
    endif()
  elseif(path MATCHES "/share/doc/varkel4-cli$" AND IS_DIRECTORY "${path}")
    list(APPEND docdirs "${path}")
  endif()
endforeach()
if(NOT docdirs)
  message(FATAL_ERROR "no share/doc/varkel4-cli in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
# One entry for the version being packaged (SOURCE_DATE_EPOCH fixes its date).
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(changelog "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Built from the Varkel4 sources, version ${CPACK_PACKAGE_VERSION}.

 -- ${CPACK_PACKAGE_CONTACT}  ${date}
")
foreach(dir IN LISTS docdirs)
  file(COPY "${CPACK_VARKEL_COPYRIGHT}" DESTINATION "${dir}")
  file(WRITE "${dir}/changelog" "${changelog}")
  execute_process(COMMAND gzip -9nf "${dir}/changelog" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${dir}/changelog failed")
  endif()
endforeach()
