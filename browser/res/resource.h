// SPDX-License-Identifier: GPL-2.0-or-later
// Resource, control and command ids of Varkel4. Included by varkel4.rc and by
// the window code, so it holds nothing but #define lines.
#pragma once

// Icon and bitmaps
#define IDI_VARKEL4 101  // program icon, 16x16 and 32x32
#define IDB_UP 102       // up-one-level button, 16x16
#define IDB_OPEN 103     // main toolbar buttons, 48x36 on black
#define IDB_EXTRACT 104
#define IDB_INFO 105
#define IDB_EXIT 106
#define IDB_SORT_UP 107  // header marks of the sort column, 12x12
#define IDB_SORT_DOWN 108
// The same bitmaps drawn for 150 % and 200 %: the id above plus these.
#define IDB_OFFSET_150 100
#define IDB_OFFSET_200 200
#define IDB_UP_150 202
#define IDB_OPEN_150 203
#define IDB_EXTRACT_150 204
#define IDB_INFO_150 205
#define IDB_EXIT_150 206
#define IDB_SORT_UP_150 207
#define IDB_SORT_DOWN_150 208
#define IDB_UP_200 302
#define IDB_OPEN_200 303
#define IDB_EXTRACT_200 304
#define IDB_INFO_200 305
#define IDB_EXIT_200 306
#define IDB_SORT_UP_200 307
#define IDB_SORT_DOWN_200 308

// Accelerators
#define IDR_ACCELERATORS 110

// Dialogs
#define IDD_EXTRACT 120  // extraction path and options
#define IDD_ABOUT 121
#define IDD_JOB_PROGRESS 122  // progress window of a running job

// Language tables, resource type "BIN"
#define IDR_LANG_ENGLISH 130
#define IDR_LANG_CHINESE_SIMPLIFIED 131
#define IDR_LANG_CHINESE_TRADITIONAL 132
#define IDR_LANG_JAPANESE 133

// Controls of the main window
#define IDC_LIST_VIEW 1001
#define IDC_STATUS_BAR 1002
#define IDC_MAIN_TOOLBAR 1003
#define IDC_UP_TOOLBAR 1004
#define IDC_ADDRESS_BOX 1005
#define IDC_REBAR 1006

// Controls of the extraction dialog (OK is IDOK)
#define IDC_DEST_GROUP 1007
#define IDC_DEST_EDIT 1008
#define IDC_DEST_BROWSE 1009
#define IDC_SKIP_EXISTING 1010

// Controls of the about dialog (OK is IDOK)
#define IDC_ABOUT_VERSION 1011

// Controls of the progress window (Cancel is IDCANCEL)
#define IDC_PROGRESS_FILE 1040
#define IDC_PROGRESS_BAR 1041
#define IDC_PROGRESS_FILES 1042
#define IDC_PROGRESS_BYTES 1043
#define IDC_PROGRESS_SPEED 1044
#define IDC_PROGRESS_LEFT 1045

// The filter box in the rebar
#define IDC_FILTER_BOX 1020
// The preview pane at the right of the list, and View > Preview pane
#define IDC_PREVIEW_PANE 1030
#define IDM_PREVIEW_PANE 40081

// Commands: menu items, toolbar buttons, accelerators, and the command ids
// carried by the private command message
#define IDM_OPEN 40001
#define IDM_SELECT_ALL 40002
#define IDM_EXIT 40003
#define IDM_EXTRACT 40011
#define IDM_UP 40012
#define IDM_INFO 40021
#define IDM_ABOUT 40031

// Check box of the extraction dialog: open the destination when done
#define IDC_OPEN_FOLDER_DONE 1012
// Check box of the extraction dialog: textures also written as PNG
#define IDC_CONVERT_PNG 1013

// Commands of the folder view's context menu (the menu returns them; they
// never come as WM_COMMAND)
#define IDM_CONTEXT_OPEN 40041
#define IDM_CONTEXT_OPEN_FOLDER 40042
#define IDM_CONTEXT_COPY_PATH 40043

#define IDM_FILTER_FOCUS 40051  // Ctrl+F: into the filter box
#define IDM_FIND_ALL 40052      // F3: the filter text across the whole archive
// Recent archives in the File menu, the newest first
#define IDM_RECENT_SEPARATOR 40060
#define IDM_RECENT_FIRST 40061
#define IDM_RECENT_LAST 40068
// View > Names: the code page the archive's names are read in
#define IDM_NAMES_AUTO 40071
#define IDM_NAMES_GBK 40072
#define IDM_NAMES_BIG5 40073
#define IDM_NAMES_SHIFT_JIS 40074
#define IDM_NAMES_UTF8 40075
#define IDM_NAMES_SYSTEM 40076
