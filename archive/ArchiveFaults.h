// SPDX-License-Identifier: GPL-2.0-or-later
// Faults a test can make the archive layer meet, as a failing disk or a full
// memory would: so that what the reader does then (fail the open with its
// reason, cache nothing) is tested, not assumed. The programs never set them.
#pragma once

#include <cstdint>

struct ArchiveFaults {
    // A read of an archive that reaches this offset fails with the system
    // error `readError` (0: as if the file had ended there).
    uint64_t readsFrom = UINT64_MAX;
    int readError = 0;
    // The scratch memory of sorting by offset cannot be had.
    bool sortScratch = false;
};

// Sets the faults for every archive read from now on; ArchiveFaults{} ends them.
void SetArchiveFaultsForTesting(const ArchiveFaults& faults);
const ArchiveFaults& CurrentArchiveFaults();
