# varkel_add_browser_resources(<target>): compiles varkel4.rc into <target>.
# The .rc finds its art beside itself and the language tables lang130.bin ..
# lang133.bin in the folder the langtables target writes them to
# (VARKEL_LANGTABLES_DIR, by default <build>/tools/langtables).
set(VARKEL_BROWSER_RES_DIR ${CMAKE_CURRENT_LIST_DIR})

function(varkel_add_browser_resources target)
  set(res ${VARKEL_BROWSER_RES_DIR})
  set(rc ${res}/varkel4.rc)
  target_sources(${target} PRIVATE ${rc})
  set(includes ${res})
  set(depends
      ${res}/resource.h ${res}/varkel4.manifest ${res}/varkel4.ico ${res}/up.bmp ${res}/open.bmp
      ${res}/extract.bmp ${res}/info.bmp ${res}/exit.bmp ${res}/sortup.bmp ${res}/sortdown.bmp)
  if(TARGET langtables)
    if(NOT VARKEL_LANGTABLES_DIR)
      set(VARKEL_LANGTABLES_DIR ${CMAKE_BINARY_DIR}/tools/langtables)
    endif()
    list(APPEND includes ${VARKEL_LANGTABLES_DIR})
    foreach(id 130 131 132 133)
      list(APPEND depends ${VARKEL_LANGTABLES_DIR}/lang${id}.bin)
    endforeach()
    set_source_files_properties(${rc} PROPERTIES COMPILE_DEFINITIONS VARKEL_LANG_TABLES)
    add_dependencies(${target} langtables)
  else()
    message(WARNING "langtables target missing: ${target} is built without language tables")
  endif()
  set_property(SOURCE ${rc} APPEND PROPERTY INCLUDE_DIRECTORIES ${includes})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${depends})
endfunction()
