# SPDX-License-Identifier: GPL-2.0-or-later
# varkel_add_browser_resources(<target>): compiles varkel4.rc into <target>.
# The .rc finds its art beside itself and the language tables lang130.bin ..
# lang133.bin in the folder the langtables target writes them to
# (the cache variable VARKEL_LANGTABLE_DIR).
function(varkel_add_browser_resources target)
  set(res ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(rc ${res}/varkel4.rc)
  target_sources(${target} PRIVATE ${rc})
  set(includes ${res})
  set(depends
      ${res}/resource.h ${res}/varkel4.manifest ${res}/varkel4.ico ${res}/up.bmp ${res}/open.bmp
      ${res}/extract.bmp ${res}/info.bmp ${res}/exit.bmp ${res}/sortup.bmp ${res}/sortdown.bmp)
  foreach(percent 150 200)
    foreach(art up open extract info exit sortup sortdown)
      list(APPEND depends ${res}/${art}_${percent}.bmp)
    endforeach()
  endforeach()
  if(NOT TARGET langtables)
    message(FATAL_ERROR "varkel4.rc needs the language tables: add tools/ before the browser")
  endif()
  if(NOT VARKEL_LANGTABLE_DIR)
    get_property(VARKEL_LANGTABLE_DIR GLOBAL PROPERTY VARKEL_LANGTABLE_DIR)
  endif()
  list(APPEND includes ${VARKEL_LANGTABLE_DIR})
  foreach(id 130 131 132 133)
    list(APPEND depends ${VARKEL_LANGTABLE_DIR}/lang${id}.bin)
  endforeach()
  add_dependencies(${target} langtables)
  set_property(SOURCE ${rc} APPEND PROPERTY INCLUDE_DIRECTORIES ${includes})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${depends})
endfunction()
