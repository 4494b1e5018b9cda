// SPDX-License-Identifier: GPL-2.0-or-later
// The command line and the console of a command-line program. On Windows,
// once narrow names are UTF-8 (SetNarrowNamesUtf8), the arguments come from
// the wide-character command line and text goes to a console as UTF-16, so
// names show right whatever the system's code page; a pipe or a file gets the
// UTF-8 bytes. Elsewhere the bytes go through as they stand.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/File.h"

// The program's arguments (without the program's name) in UTF-8, from the
// wide-character command line. 0 on POSIX, where argv already is the text.
int CommandLineUtf8(std::vector<std::string>* args);

// Writes text to stdout or stderr; 0 when it could not be written.
int ConsoleWrite(FILE* stream, const char* text, size_t length);
int ConsolePrintf(FILE* stream, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// A writer on standard output for raw bytes (binary mode on Windows: no
// newline translation). Not to be closed.
void ConsoleStdoutWriter(FileWriter* writer);

// Why a file cannot be opened for reading, in the system's words ("No such
// file or directory", "Permission denied", "Is a directory"); "" when it
// opens.
std::string FileOpenReadReason(const char* path);
