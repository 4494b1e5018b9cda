// SPDX-License-Identifier: GPL-2.0-or-later
// Type names and small icons from the Windows shell.
#include "platform/Shell.h"

#include <cstring>

#include "platform/CodePage.h"
#include "platform/Win32_win.h"
#include "platform/WideNames_win.h"

namespace {

// The shell's answer for a path, through the wide-character call when
// narrow names are UTF-8.
DWORD_PTR FileInfo(const char* path, DWORD attributes, UINT flags, std::string* typeName,
                   HICON* icon, int* iconIndex) {
    // Both branches zero the info struct first, so a failed call hands back a null icon and index
    // 0, while the type name is written only on success.
    if (NarrowNamesUtf8()) {
        SHFILEINFOW sfi;
        memset(&sfi, 0, sizeof sfi);
        DWORD_PTR result =
            SHGetFileInfoW(Utf8ToWide(path).c_str(), attributes, &sfi, sizeof sfi, flags);
        if (result) *typeName = WideToUtf8(sfi.szTypeName, wcslen(sfi.szTypeName));
        *icon = sfi.hIcon;
        *iconIndex = sfi.iIcon;
        return result;
    }
    SHFILEINFOA sfi;
    memset(&sfi, 0, sizeof sfi);
    DWORD_PTR result = SHGetFileInfoA(path, attributes, &sfi, sizeof sfi, flags);
    if (result) *typeName = sfi.szTypeName;
    *icon = sfi.hIcon;
    *iconIndex = sfi.iIcon;
    return result;
}

}  // namespace

void ShellFileType(const char* probePath, const std::string& extension, std::string* typeName,
                   ShellIcon* icon) {
    typeName->clear();
    *icon = nullptr;
    // With SHGFI_SYSICONINDEX the call returns the system image list handle rather than a plain
    // flag, which the icon step below relies on.
    UINT flags = SHGFI_SYSICONINDEX | SHGFI_TYPENAME | SHGFI_SMALLICON;
    DWORD_PTR list;
    HICON h = nullptr;
    int index = 0;
    // A probe file lets the shell look at a real file on disk; without one,
    // SHGFI_USEFILEATTRIBUTES makes it judge a made-up name such as "~temp.bik" with normal file
    // attributes.
    if (probePath) {
        list = FileInfo(probePath, 0, flags, typeName, &h, &index);
    } else {
        // No probe file: let the shell judge by the name alone.
        std::string name = "~temp" + extension;
        list = FileInfo(name.c_str(), FILE_ATTRIBUTE_NORMAL, flags | SHGFI_USEFILEATTRIBUTES,
                        typeName, &h, &index);
    }
    // A zero result means no image list, so the name stays empty and the icon null.
    if (!list) return;
    // SHGFI_ICON is not asked for, so h stays null and the icon is made from the image list at the
    // returned index; the caller frees it with ShellDestroyIcon.
    if (!h) h = ImageList_GetIcon(reinterpret_cast<HIMAGELIST>(list), index, ILD_NORMAL);
    *icon = h;
}

void ShellFolderType(const char* folderPath, std::string* typeName) {
    typeName->clear();
    HICON icon = nullptr;
    int index = 0;
    // Only the type name is asked for; the icon outputs are discarded, and a failure leaves the
    // name empty.
    FileInfo(folderPath, 0, SHGFI_TYPENAME, typeName, &icon, &index);
}

bool ShellUsesProbeFiles() { return true; }

void ShellDestroyIcon(ShellIcon icon) {
    // A null handle is skipped, so icons that were never made can be passed here.
    if (icon) DestroyIcon(static_cast<HICON>(icon));
}
