// Type names and small icons from the Windows shell.
#include "platform/Shell.h"

#include <cstring>

#include "platform/Win32_win.h"

void ShellFileType(const char* probePath, const std::string& extension, std::string* typeName,
                   ShellIcon* icon) {
    typeName->clear();
    *icon = nullptr;
    SHFILEINFOA sfi;
    memset(&sfi, 0, sizeof sfi);
    UINT flags = SHGFI_SYSICONINDEX | SHGFI_TYPENAME | SHGFI_SMALLICON;
    DWORD_PTR list;
    if (probePath) {
        list = SHGetFileInfoA(probePath, 0, &sfi, sizeof sfi, flags);
    } else {
        // No probe file: let the shell judge by the name alone.
        std::string name = "~temp" + extension;
        list = SHGetFileInfoA(name.c_str(), FILE_ATTRIBUTE_NORMAL, &sfi, sizeof sfi,
                              flags | SHGFI_USEFILEATTRIBUTES);
    }
    if (!list) return;
    *typeName = sfi.szTypeName;
    HICON h = sfi.hIcon;
    if (!h) h = ImageList_GetIcon(reinterpret_cast<HIMAGELIST>(list), sfi.iIcon, ILD_NORMAL);
    *icon = h;
}

void ShellFolderType(const char* folderPath, std::string* typeName) {
    typeName->clear();
    SHFILEINFOA sfi;
    memset(&sfi, 0, sizeof sfi);
    if (SHGetFileInfoA(folderPath, 0, &sfi, sizeof sfi, SHGFI_TYPENAME)) *typeName = sfi.szTypeName;
}

bool ShellUsesProbeFiles() { return true; }

void ShellDestroyIcon(ShellIcon icon) {
    if (icon) DestroyIcon(static_cast<HICON>(icon));
}
