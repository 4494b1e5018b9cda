// SPDX-License-Identifier: GPL-2.0-or-later
// The main of every GoogleTest program that brings none of its own: each
// test in a scratch folder of its own.
#include "support/ScratchFolder.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    scratch::Install();
    return RUN_ALL_TESTS();
}
