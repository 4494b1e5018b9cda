# SPDX-License-Identifier: GPL-2.0-or-later
# Keeps the browser's rooms pointing one way, down:
#
#   base/  <-  app/  <-  list/  <-  work/  <-  preview  <-  commands/  <-  frame/
#
# A file of a room may include the browser's headers of its own room and of
# the rooms below it, nothing above. The preview (PreviewPane*, PreviewWorker*,
# or a preview/ folder) and the extraction dialog (ExtractDialog*, a
# command's) may lie at the top of browser/; WinMain.cpp, the entry point,
# may include anything.
#   cmake -DVARKEL_SOURCE_DIR=<repo> -P cmake/check-browser-rooms.cmake
if(NOT VARKEL_SOURCE_DIR)
  get_filename_component(VARKEL_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
set(rooms base app list work preview commands frame)

# The room of a path below browser/ ("" for a file that is not checked).
function(room_of path out)
  set(room "")
  if(path MATCHES "^([a-z]+)/")
    set(room ${CMAKE_MATCH_1})
  elseif(path MATCHES "^Preview")
    set(room preview)
  elseif(path MATCHES "^ExtractDialog")
    set(room commands)
  endif()
  list(FIND rooms "${room}" index)
  if(index LESS 0)
    set(room "")
  endif()
  set(${out} "${room}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE ${VARKEL_SOURCE_DIR}/browser
     ${VARKEL_SOURCE_DIR}/browser/*.cpp ${VARKEL_SOURCE_DIR}/browser/*.h)
set(bad)
set(count 0)
foreach(rel IN LISTS files)
  room_of("${rel}" room)
  if(room STREQUAL "")
    continue()
  endif()
  math(EXPR count "${count} + 1")
  list(FIND rooms ${room} rank)
  file(STRINGS ${VARKEL_SOURCE_DIR}/browser/${rel} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"browser/")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"browser/([^\"]*)\".*$" "\\1" target "${line}")
    room_of("${target}" target_room)
    if(target_room STREQUAL "")
      continue()
    endif()
    list(FIND rooms ${target_room} target_rank)
    if(target_rank GREATER rank)
      list(APPEND bad "browser/${rel} (${room}) includes browser/${target} (${target_room})")
    endif()
  endforeach()
endforeach()

if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "Includes that run up the browser's rooms:\n  ${text}")
endif()
message(STATUS "browser rooms: ${count} files, every include points down")
