// SPDX-License-Identifier: GPL-2.0-or-later
// The two parts of the cache folder that differ per platform; the rest lives
// in CacheFolder.cpp. Only the platform layer includes this.
#pragma once

#include <string>

// The folder under which "Varkel4" is made, with or without a trailing
// separator; "" when the platform gives none (no home folder), in which case
// *problem says why.
std::string CacheBaseFolder(std::string* problem);
// Creates `folder` (no trailing separator) where it is missing, private to the
// user; failure is left to CacheFolderCheck to find.
void CacheFolderCreate(const std::string& folder);
// 1 when `folder` (no trailing separator) may hold cache files: a real folder,
// not a link, that nobody else can write to. Otherwise 0 and *problem says why.
int CacheFolderCheck(const std::string& folder, std::string* problem);
