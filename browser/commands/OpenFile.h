// SPDX-License-Identifier: GPL-2.0-or-later
// Opening a file straight from the archive: the entry is extracted into the
// archive's private temporary folder and handed to its associated program.
// Also the other row actions of the folder view that work on entries rather
// than on the view: showing an opened file's folder and copying paths.
#pragma once

#include <vector>

#include "browser/app/BrowserApp.h"
#include "browser/list/FolderView.h"

// Extracts the file into its temporary folder and asks the shell to open it.
// Failures are shown in the browser's language. 1 when the request was made.
int OpenArchiveFile(BrowserApp* app, ArchiveNode* node);
// Ctrl+Enter in the list view: opens the focused file row. True when the key
// was Ctrl+Enter on a file.
bool OnListOpenKey(BrowserApp* app, WORD key);

// True when the file was opened before in this run (its temporary copy is
// there).
bool WasOpened(BrowserApp* app, const ArchiveNode* node);
// Shows the opened file's temporary folder in Explorer with the file
// selected. 1 when the request was made.
int ShowOpenedFileFolder(BrowserApp* app, const ArchiveNode* node);
// The nodes' paths inside the archive, one per line, as text on the
// clipboard. 1 on success.
int CopyArchivePaths(BrowserApp* app, const std::vector<ArchiveNode*>& nodes);
