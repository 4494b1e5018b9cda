// The Win32 headers as the Windows side of the project includes them: narrow
// characters, plus shell path functions and common controls. Include this
// instead of <windows.h>/<shlwapi.h> directly in any file that also uses the
// platform headers: <shlwapi.h> defines PathIsDirectory and PathRemoveExtension
// as macros, which would silently rename the functions of File.h and Path.h.
#pragma once

// windows.h first: the others build on its types.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>

#undef PathIsDirectory
#undef PathRemoveExtension
