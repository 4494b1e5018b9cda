// SPDX-License-Identifier: GPL-2.0-or-later
#include "archive/ArchiveFaults.h"

namespace {

// Default members keep every fault off until a test sets them.
ArchiveFaults s_faults;

}  // namespace

void SetArchiveFaultsForTesting(const ArchiveFaults& faults) { s_faults = faults; }

// The returned reference sees later SetArchiveFaultsForTesting calls.
const ArchiveFaults& CurrentArchiveFaults() { return s_faults; }
