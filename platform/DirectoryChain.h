// Creating a folder together with its missing ancestors, for the destination
// an extraction is asked to write into.
#pragma once

// Creates `path` after any missing folders in front of it, top down ("mkdir
// -p"). Separators may repeat or trail; a drive ("C:") or share
// ("\\server\share") in front is passed over as it cannot be created. 1 when
// `path` is a folder afterwards, also when it already was; 0 when it is not
// (a file in the way, no rights, an empty path).
int DirectoryCreateChain(const char* path);
