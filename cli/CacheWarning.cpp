// SPDX-License-Identifier: GPL-2.0-or-later
// The CLI's word about a cache folder it will not use.
#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "platform/Path.h"

namespace {

void WarnAboutCache(const std::string& reason) {
    fprintf(stderr, "varkel4-cli: %s; working without a cache\n", reason.c_str());
}

}  // namespace

void CliReportCacheProblems() { SetCacheWarning(WarnAboutCache); }
