// SPDX-License-Identifier: GPL-2.0-or-later
// The cache folder: where it is, making it, and deciding whether it can be
// trusted. Cache files are read back as listings and written by name, so a
// folder another user can write to (or a link to one) would let them plant
// links that we write through or listings that we believe. Such a folder is
// not used at all: the program then runs without a cache and says so once.
#include "platform/CacheFolderOs.h"
#include "platform/Path.h"

namespace {

std::string g_override;
std::string g_folder;
bool g_located = false;
bool g_prepared = false;  // checked at least once since the folder was chosen
std::string g_problem;
bool g_warned = false;
CacheWarning g_warning = nullptr;

const std::string& Located() {
    if (!g_override.empty()) return g_override;
    if (!g_located) {
        g_located = true;
        std::string problem;
        std::string base = CacheBaseFolder(&problem);
        if (base.empty()) {
            g_problem = problem;
        } else {
            g_folder = PathJoin(base, "Varkel4");
            g_folder += kPathSep;
        }
    }
    return g_folder;
}

// Separators are found character by character: a folder may end in a
// two-byte character whose second byte is 0x5C.
std::string WithoutTrailingSeparator(std::string folder) {
    size_t kept = PathTrimmedLength(folder.data(), folder.size(), NativePathRules());
    folder.resize(kept > 0 ? kept : (folder.empty() ? 0 : 1));
    return folder;
}

void Warn() {
    if (g_warned || g_problem.empty()) return;
    g_warned = true;
    if (g_warning) g_warning(g_problem);
}

}  // namespace

// Makes and checks the folder; the warning goes out only when asked for, so
// that a program run without a cache (which never asks) stays quiet.
static int Prepare(bool warn);

const std::string& CacheFolder() {
    static const std::string kNone;
    if (!g_prepared) Prepare(false);
    // A folder found wanting is not handed out, so nothing can be put in it.
    return g_problem.empty() ? Located() : kNone;
}

int PrepareTempFolder() { return Prepare(true); }

static int Prepare(bool warn) {
    g_prepared = true;
    const std::string& folder = Located();
    if (folder.empty()) {
        if (warn) Warn();
        return 0;
    }
    std::string bare = WithoutTrailingSeparator(folder);
    // The base folder (~/.cache) may be missing on a fresh account.
    if (g_override.empty()) CacheFolderCreate(WithoutTrailingSeparator(PathParent(bare)));
    CacheFolderCreate(bare);
    std::string problem;
    if (!CacheFolderCheck(bare, &problem)) {
        g_problem = problem;
        if (warn) Warn();
        return 0;
    }
    g_problem.clear();
    return 1;
}

const std::string& CacheFolderProblem() { return g_problem; }

void SetCacheWarning(CacheWarning warning) { g_warning = warning; }

void SetCacheFolderForTesting(const std::string& folder) {
    g_override = folder;
    if (!g_override.empty() &&
        PathTrimmedLength(g_override.data(), g_override.size(), NativePathRules()) ==
            g_override.size())
        g_override += kPathSep;
    // A new folder is judged afresh, and its problem reported afresh.
    g_located = false;
    g_prepared = false;
    g_folder.clear();
    g_problem.clear();
    g_warned = false;
}
