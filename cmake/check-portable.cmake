# SPDX-License-Identifier: GPL-2.0-or-later
# Keeps the layers of the code pointing one way, down:
#
#   platform/  <-  archive/  <-  text/  <-  convert/  <-  extract/  <-  view/  <-  cli/ and browser/
#                                           convert/  <-  media/   <-  cli/ and browser/
#                                 extract/, media/  <-  search/  <-  cli/ and browser/
#
# view/ (the browser's row model) and media/ (the preview's decoders) are
# portable layers that the user interface needs; they sit side by side and
# neither includes the other. convert/ is the interface through which the
# extraction engine runs media/'s conversions: media/ sees the engine
# through it only, never extract/ itself. search/ (the search in the files'
# text) reads entries through extract/ and tells text from binary with
# media/.
# A file of a layer may include project headers of its own layer and of the
# layers below it, nothing above and nothing from launcher/, tools/ or tests/.
# The portable layers (platform/, archive/, text/, convert/, extract/, view/, media/, search/ and cli/) never
# include a Windows header, apart from the *_win files that the build compiles
# only for Windows; and a portable file never includes a *_win header.
# browser/ and launcher/ are Windows programs and are not checked here.
#   cmake -DVARKEL_SOURCE_DIR=<repo> -P cmake/check-portable.cmake
if(NOT VARKEL_SOURCE_DIR)
  get_filename_component(VARKEL_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

# Each layer with the project folders it may include.
set(allowed_platform platform)
set(allowed_archive platform archive)
set(allowed_text platform archive text)
set(allowed_convert platform archive text convert)
set(allowed_extract platform archive text convert extract)
set(allowed_view platform archive text convert extract view)
set(allowed_media platform archive text convert media)
set(allowed_search platform archive text convert extract media search)
set(allowed_cli platform archive text convert extract view media search cli)
set(layers platform archive text convert extract view media search cli)
set(project_dirs platform archive text convert extract view media search cli browser launcher tools tests)

# The Windows SDK headers a portable file could reach for, in any letter case.
set(windows_headers windows winbase winuser wingdi winreg winnt windef commctrl commdlg
    shellapi shlwapi shlobj objbase ole2 oleidl winsock2 ws2tcpip winerror tchar)
list(JOIN windows_headers "|" windows_alternatives)
string(TOLOWER "${windows_alternatives}" windows_alternatives)

set(bad)
set(count 0)
foreach(layer IN LISTS layers)
  set(patterns)
  foreach(ext c cc cpp h hpp inl)
    list(APPEND patterns ${VARKEL_SOURCE_DIR}/${layer}/*.${ext})
  endforeach()
  file(GLOB_RECURSE files ${patterns})
  foreach(f IN LISTS files)
    math(EXPR count "${count} + 1")
    file(RELATIVE_PATH rel ${VARKEL_SOURCE_DIR} ${f})
    set(windows_file FALSE)
    if(f MATCHES "_win\\.[a-z]+$")
      set(windows_file TRUE)
    endif()
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" target "${line}")
      string(TOLOWER "${target}" lower)
      if(NOT windows_file)
        if(lower MATCHES "^(${windows_alternatives})\\.h$")
          list(APPEND bad "${rel}: includes the Windows header <${target}>")
          continue()
        endif()
        if(lower MATCHES "_win\\.h$")
          list(APPEND bad "${rel}: includes the Windows-only header ${target}")
          continue()
        endif()
      endif()
      if(target MATCHES "^([a-z]+)/")
        set(dir ${CMAKE_MATCH_1})
        list(FIND project_dirs ${dir} is_project)
        list(FIND allowed_${layer} ${dir} is_allowed)
        if(is_project GREATER -1 AND is_allowed EQUAL -1)
          list(APPEND bad "${rel}: ${layer}/ includes ${target}, from a layer above it")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(bad)
  string(REPLACE ";" "\n  " bad "${bad}")
  message(FATAL_ERROR "Includes that break the layering:\n  ${bad}")
endif()
message(STATUS "${count} portable files checked: every include points down a layer, none includes Windows headers")
