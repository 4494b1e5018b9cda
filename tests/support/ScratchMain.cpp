// SPDX-License-Identifier: GPL-2.0-or-later
// The main of every GoogleTest program that brings none of its own: each
// test in a scratch folder of its own, with a cache folder of its own where
// the program has one.
#include "support/ScratchFolder.h"

#if defined(VARKEL_SCRATCH_CACHE)
#include "platform/Path.h"

namespace {
// The cache folder is located once and then remembered: the next look
// follows the variables the scratch folder set.
void ForgetCacheFolder() { SetCacheFolderForTesting(""); }
}  // namespace
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
#if defined(VARKEL_SCRATCH_CACHE)
    scratch::Install(ForgetCacheFolder);
#else
    scratch::Install();
#endif
    return RUN_ALL_TESTS();
}
