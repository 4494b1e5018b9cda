// SPDX-License-Identifier: GPL-2.0-or-later
// Clean-up and checks around an extraction: temporary files of a run that was
// killed, and the files the archive holds outside its tree. (Links planted on
// the way and the archive at a target's name are kept out by the folder
// handles of Destination.h and the file sink.)
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/ArchiveNode.h"
#include "extract/ExtractReport.h"
#include "platform/File.h"
#include "platform/Folder.h"

// 1 when `name` has exactly the form of the sink's temporary names: the
// temporary prefix (which no entry can have, see SafeName.h), then three
// runs of 1 to 8 lower-case hexadecimal digits joined by '-'.
bool IsLeftoverTempName(const char* name);
// Deletes from an open folder of the destination, one that was there before
// this run, the temporary files a run that was killed left in it: names of
// exactly the sink's form (IsLeftoverTempName) whose lock can be taken, so
// that nobody is writing them. Anything else (another program's or the
// user's ".v4tmp-notes"), and folders and links of such a name, stay. The
// number deleted.
uint32_t RemoveLeftoverTemps(const FolderHandle* folder);

// Files the archive holds under folders that cannot be reached from its top
// (a folder that names itself or its own contents as parent): no selection
// reaches them, so an extraction of the whole archive would pass over them
// without a word. Each becomes a failure (EXTRACT_UNREACHABLE) in the report,
// counted in `marked` and `failed`. The number of such files.
uint32_t ReportUnreachableFiles(const ArchiveListing* listing, ExtractReport* report);
