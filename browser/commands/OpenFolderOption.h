// SPDX-License-Identifier: GPL-2.0-or-later
// "Open the folder when done": the extraction dialog's second option. It is
// kept per user in the browser's registry key, so it outlasts the run.
#pragma once

#include "browser/app/BrowserApp.h"
#include "extract/ArchiveExtractor.h"

// The stored choice; off when nothing (or something foreign) is stored.
bool OpenFolderOption();
void StoreOpenFolderOption(bool on);
// After an extraction: with the option on and at least one file written,
// Explorer shows the destination. 1 when it was asked to.
int OpenFolderWhenDone(BrowserApp* app, const ExtractReport& report);
