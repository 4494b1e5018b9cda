# Fails when portable code includes the Win32 headers. The portable parts are
# archive/, extract/ and platform/ apart from their *_win files (platform/
# headers included), and cli/.
#   cmake -DVARKEL_SOURCE_DIR=<repo> -P cmake/check-portable.cmake
if(NOT VARKEL_SOURCE_DIR)
  get_filename_component(VARKEL_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

set(patterns)
foreach(dir archive extract cli)
  foreach(ext c cc cpp h hpp inl)
    list(APPEND patterns ${VARKEL_SOURCE_DIR}/${dir}/*.${ext})
  endforeach()
endforeach()
list(APPEND patterns ${VARKEL_SOURCE_DIR}/platform/*.h ${VARKEL_SOURCE_DIR}/platform/*.cpp)
file(GLOB_RECURSE files ${patterns})
list(FILTER files EXCLUDE REGEX "_win\\.[a-z]+$")

set(bad)
foreach(f IN LISTS files)
  file(STRINGS ${f} lines REGEX "#[ \t]*include[ \t]*[<\"][Ww][Ii][Nn][Dd][Oo][Ww][Ss]\\.[Hh][>\"]")
  if(lines)
    file(RELATIVE_PATH rel ${VARKEL_SOURCE_DIR} ${f})
    list(APPEND bad ${rel})
  endif()
endforeach()

list(LENGTH files count)
if(bad)
  string(REPLACE ";" "\n  " bad "${bad}")
  message(FATAL_ERROR "Portable files include windows.h:\n  ${bad}")
endif()
message(STATUS "${count} portable files checked, none includes windows.h")
