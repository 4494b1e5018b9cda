// SPDX-License-Identifier: GPL-2.0-or-later
// Blocking and unblocking the game's cut-scene animations by swapping two of
// its archives for copies of a third, each undone as a whole when a step fails.
#pragma once

#include <string>
#include <vector>

#include "launcher/FileSystem.h"

// The files of a game folder's gamedata folder that the swap touches.
struct GameArchives {
    std::wstring videoA;     // gamedata\VideoA.cpk
    std::wstring videoB;     // gamedata\Videob.cpk
    std::wstring videoABak;  // gamedata\VideoA.cpk.bak
    std::wstring videoBBak;  // gamedata\Videob.cpk.bak
    std::wstring database;   // gamedata\database.cpk
};

GameArchives GameArchivesIn(const std::wstring& gameFolder);

enum class SwapStatus {
    Done,
    Missing,     // a file the operation needs is not there; nothing changed
    InTheWay,    // a backup name is taken; nothing changed
    StepFailed,  // a step failed; the steps before it were undone
};

// An archive that unblock found with bytes other than database.cpk's: a
// repair or an update of the game wrote it after the block. It stays, and
// its backup from before the block stays beside it under a name that says
// what it is.
struct KeptArchive {
    std::wstring archive;  // VideoA.cpk or Videob.cpk
    std::wstring backup;   // the new name of its .bak
};

// The name a stale backup of `archive` takes: "<archive>.before-block.bak",
// or with a number when that one is taken ("<archive>.before-block-2.bak").
std::wstring StaleBackupName(const std::wstring& archive, int number);
constexpr int kStaleBackupNames = 9;

struct SwapResult {
    SwapStatus status = SwapStatus::Done;
    // After Done: the archives that unblock kept, in the order VideoA, Videob.
    std::vector<KeptArchive> kept;
    // The file that is missing, in the way, or could not be changed.
    std::wstring file;
    // After StepFailed: why the step failed, and the name it was writing (the
    // new name of a rename, the copy, the deleted file), which is where a
    // folder in the way stands.
    FileFailure cause = FileFailure::None;
    std::wstring target;
    // After StepFailed: the first file the undo could not put back, and why;
    // empty when the folder is as it was.
    std::wstring notRestored;
    FileFailure notRestoredCause = FileFailure::None;
};

// Rename VideoA.cpk and Videob.cpk to their .bak names, then copy
// database.cpk to both former names.
SwapResult BlockAnimations(FileSystem& files, const GameArchives& archives);

// Delete the two copies, then give both .bak files their former names back.
// Only a file with database.cpk's bytes is taken for a copy (and loses a
// read-only attribute that an earlier block left on it); an archive with
// other bytes is kept, and its .bak is renamed to StaleBackupName instead.
// The undo of a delete copies database.cpk only to a name that is free.
SwapResult UnblockAnimations(FileSystem& files, const GameArchives& archives);
