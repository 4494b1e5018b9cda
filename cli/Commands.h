// SPDX-License-Identifier: GPL-2.0-or-later
// Sub-commands of varkel4-cli. Each takes the arguments after its own name and
// returns the process exit code: 0 success, 1 some files failed, 2 the archive
// could not be opened or the command line is wrong.
#pragma once

int CmdList(int argc, char** argv);
int CmdPack(int argc, char** argv);
int CmdExtract(int argc, char** argv);
int CmdInfo(int argc, char** argv);
int CmdTest(int argc, char** argv);
// 0 entry written, 1 its data is corrupt, 2 no such file or the archive
// cannot be read.
int CmdCat(int argc, char** argv);
// 0 a line matched, 1 none did, 2 an error (grep's codes).
int CmdGrep(int argc, char** argv);
// 0 the archives hold the same files, 1 they differ, 2 an error.
int CmdDiff(int argc, char** argv);

// From now on, the first time the cache folder turns out unusable (a link,
// writable by others, no home folder) one line on stderr says so; the
// commands then work without a cache.
void CliReportCacheProblems();
