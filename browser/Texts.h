// The browser's view of its texts: the language table, the number format and
// the template expanders of the core, and the ids of the strings the window
// code names.
#pragma once

#include "extract/LanguageTable.h"
#include "extract/TextTemplate.h"

enum : int {
    kStrName = 1,
    kStrSize = 2,
    kStrPacked = 3,
    kStrType = 4,
    kStrOpen = 5,  // first of the toolbar's label list 5-9
    kStrUpOneLevel = 10,
    kStrMenuFile = 11,
    kStrMenuCommand = 12,
    kStrMenuTools = 13,
    kStrMenuHelp = 14,
    kStrOpenArchive = 15,
    kStrSelectAll = 16,
    kStrExit = 17,
    kStrExtractTo = 18,
    kStrShowInformation = 19,
    kStrAbout = 20,
};

// Finds the table for the system language in the program's resources,
// verifies it and makes it the table UiString reads. False when the resource
// is missing or fails its check (the latter after an error box).
bool LoadLanguageTable();
