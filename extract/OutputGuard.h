// Checks that keep an extraction inside its destination and away from the
// archive it reads, whatever the destination already holds: links planted on
// the way, the archive itself at a target's name, temporary files of a run
// that was killed. Also the reasons for failures the engine cannot name by
// itself, and the files the archive holds outside its tree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/ArchiveNode.h"
#include "extract/ExtractReport.h"
#include "platform/File.h"

// For a folder about to be created or used under the destination: the
// destination itself (the first `destinationLength` characters of `path`,
// the user's choice) may be a link; below it neither a folder on the way nor
// the folder itself may be. EXTRACT_OK or EXTRACT_LINK_IN_WAY.
ExtractError GuardFolderTarget(const char* path, size_t destinationLength);

// For a file about to be written to `path` under the destination: no folder
// below the destination on the way may be a link (EXTRACT_LINK_IN_WAY), and
// what stands at `path` must not be the archive being read through
// `archive` (EXTRACT_IS_ARCHIVE). A link at `path` itself is fine: moving the
// finished file into place replaces the link, not what it points to.
// Checked once, before the temporary file is created: a link planted while
// the data is being written is not caught (that would need every file
// opened relative to an open folder).
ExtractError GuardFileTarget(const char* path, size_t destinationLength, const FileReader* archive);

// Why moving a finished temporary file to `target` failed. Call it right
// after the failed FileReplace, before any other file call.
ExtractError ReplaceFailureReason(const char* target);

// Why creating a folder failed (DirectoryCreate returned 0). Call it right
// after the failed call, before any other file call.
ExtractError FolderFailureReason();

// 1 when `candidate` is the name the engine gives the temporary file of the
// target named `target` (".<target>.v4tmp-<number>").
bool IsLeftoverTempName(const char* candidate, const char* target);

// Deletes, in the folder of each of the `count` files in `files` (the
// marked files, node references as CollectMarkedFiles gives them), the
// temporary files of those targets left by a run that was killed. Files of a
// live run, anything not named like one of those targets' temporary files,
// folders whose path leaves the destination through a link and folders that
// failed are left alone. Each folder is read once. The number deleted.
uint32_t RemoveLeftoverTemps(const char* destination, size_t destinationLength,
                             const OffsetPair* files, uint32_t count);

// Files the archive holds under folders that cannot be reached from its top
// (a folder that names itself or its own contents as parent): no selection
// reaches them, so an extraction of the whole archive would pass over them
// without a word. Each becomes a failure (EXTRACT_UNREACHABLE) in the report,
// counted in `marked` and `failed`. The number of such files.
uint32_t ReportUnreachableFiles(const ArchiveListing* listing, ExtractReport* report);
