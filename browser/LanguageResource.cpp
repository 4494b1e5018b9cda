// SPDX-License-Identifier: GPL-2.0-or-later
// Loading the language table of the system language from the program's resources.
#include "browser/BrowserApp.h"
#include "browser/MessageBox.h"
#include "browser/Texts.h"

namespace {

LanguageTable s_table;

}  // namespace

bool LoadLanguageTable() {
    UseLanguageTable(nullptr);
    int id = LanguageResourceForLangId(GetSystemDefaultLangID());
    HRSRC found = FindResourceA(g_instance, MAKEINTRESOURCEA(id), "BIN");
    if (!found) return false;
    HGLOBAL loaded = LoadResource(g_instance, found);
    if (!loaded) return false;
    DWORD size = SizeofResource(g_instance, found);
    const void* data = LockResource(loaded);
    if (!data) return false;
    if (!LanguageTableVerify(id, data, size)) {
        ShowMessageBox(nullptr, "", nullptr, MB_ICONERROR);
        return false;
    }
    // The resource stays loaded for the life of the process, so the table's
    // pointers into it stay valid.
    LanguageTableLoad(&s_table, static_cast<const char*>(data), size);
    UseLanguageTable(&s_table);
    return true;
}
