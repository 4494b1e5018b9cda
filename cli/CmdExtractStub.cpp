// Stand-ins for the extraction commands until their implementation lands;
// remove this file when cli/CmdExtract.cpp exists.
#include <cstdio>

#include "cli/Commands.h"

static int NotYet(const char* name) {
    fprintf(stderr, "varkel4-cli: %s is not available in this build\n", name);
    return 2;
}

int CmdExtract(int, char**) { return NotYet("extract"); }
int CmdInfo(int, char**) { return NotYet("info"); }
int CmdTest(int, char**) { return NotYet("test"); }
