// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/CliArchive.h"

#include <cstring>
#include <string>

#include "platform/CodePage.h"
#include "platform/Console.h"
#include "platform/SystemError.h"
#include "text/NameEncoding.h"

// Asks the system why the file cannot be opened for reading right now; when it finds nothing to
// complain of, the caller's fallback text is shown.
void ReportUnreadable(const char* path, const char* fallback) {
    std::string reason = FileOpenReadReason(path);
    ConsolePrintf(stderr, "varkel4-cli: %s: %s\n", path,
                  reason.empty() ? fallback : reason.c_str());
}

bool OpenArchiveForCli(ArchiveListing* listing, const char* archive, bool useCache,
                       unsigned codePage, OpenResult* result, NameCodePageChoice* names) {
    // Initialised before the attempt so that the ListingFree on the failure path works on an
    // initialised listing, however far OpenListing got.
    ListingInit(listing);
    if (OpenListing(listing, archive, useCache, result)) {
        NameCodePageChoice choice = ChooseListingCodePage(listing, codePage, SystemCodePage());
        DecodeListingNames(listing, choice.codePage);
        if (names) *names = choice;
        return true;
    }
    // A read failure with a system code shows both texts, one without a code asks the system again
    // through ReportUnreadable, and any other error shows only the archive's text.
    if (result->error == ARCHIVE_CANNOT_READ && result->systemError)
        ConsolePrintf(stderr, "varkel4-cli: %s: %s (%s)\n", archive, ArchiveErrorText(result->error),
                      SystemErrorText(result->systemError).c_str());
    else if (result->error == ARCHIVE_CANNOT_READ)
        ReportUnreadable(archive, ArchiveErrorText(result->error));
    else
        ConsolePrintf(stderr, "varkel4-cli: %s: %s\n", archive, ArchiveErrorText(result->error));
    ListingFree(listing);
    return false;
}

namespace {

ArchiveNode* FindChild(ArchiveNode* first, const std::string& name) {
    for (ArchiveNode* n = first; n; n = n->nextSibling)
        if (name == n->name) return n;
    return nullptr;
}

}  // namespace

ArchiveNode* FindArchivePath(ArchiveListing* listing, const char* path) {
    ArchiveNode* node = &listing->nodes[0];
    unsigned codePage = NarrowCodePage();
    size_t length = strlen(path);
    std::string component;
    for (size_t i = 0;;) {
        // Past the end a size of 1 stands in, so the end is handled like one more separator and
        // the last component is looked up.
        size_t size = i < length ? CharSizeIn(codePage, path, i, length) : 1;
        // Only a one-byte character counts as a separator, so a '\' byte inside a multi-byte
        // character of the narrow code page stays part of the name.
        if (i < length && !(size == 1 && (path[i] == '/' || path[i] == '\\'))) {
            component.append(path + i, size);
            i += size;
            continue;
        }
        if (!component.empty()) {
            // Only a folder has children, so "a.txt/b" finds nothing; empty components from "//"
            // or a leading or trailing separator are skipped, which is why "" and "/" return the
            // root.
            if (!(node->flags & NODE_FOLDER)) return nullptr;
            // Folders are searched before files, so when a folder and a file share a name the
            // folder is found.
            ArchiveNode* child = FindChild(node->firstFolder, component);
            if (!child) child = FindChild(node->firstFile, component);
            if (!child) return nullptr;
            node = child;
            component.clear();
        }
        if (i >= length) return node;
        ++i;
    }
}
