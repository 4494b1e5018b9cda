// SPDX-License-Identifier: GPL-2.0-or-later
// Blocking and unblocking the animations, with the undo that keeps the
// player's archives whole when the disk refuses a step.
#include "launcher/ArchiveSwap.h"

#include <functional>
#include <vector>

namespace {

// The steps done so far, each with the way back and the file it puts back.
class UndoList {
public:
    void Push(const std::wstring& file, std::function<bool()> undo) {
        steps_.push_back({file, std::move(undo)});
    }

    // Undoes every step, newest first, and names the first file that could
    // not be put back, with the reason. The rest are still tried: each one
    // back in place is one archive fewer for the player to repair.
    void Run(FileSystem& files, SwapResult& result) {
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
            if (step->undo() || !result.notRestored.empty()) continue;
            result.notRestored = step->file;
            result.notRestoredCause = files.LastFailure();
        }
    }

private:
    struct Step {
        std::wstring file;
        std::function<bool()> undo;
    };
    std::vector<Step> steps_;
};

SwapResult Stopped(SwapStatus status, const std::wstring& file) {
    SwapResult result;
    result.status = status;
    result.file = file;
    return result;
}

// `target` is the name the failed step was writing.
SwapResult Failed(FileSystem& files, const std::wstring& file, const std::wstring& target,
                  UndoList& undo) {
    SwapResult result = Stopped(SwapStatus::StepFailed, file);
    // Taken before the undo runs operations of its own.
    result.cause = files.LastFailure();
    result.target = target;
    undo.Run(files, result);
    return result;
}

// Removes a copy of database.cpk that this block made (possibly a partial one
// from a failed copy); its bytes are still in database.cpk. The name was free
// before the block, so the file is the launcher's own whatever its attributes.
bool RemoveCopy(FileSystem& files, const std::wstring& path) {
    if (!files.FileExists(path)) return true;
    if (files.IsReadOnly(path)) files.ClearReadOnly(path);
    return files.Delete(path);
}

// Deletes a copy of database.cpk that an earlier block made. Copies used to
// take the read-only attribute from a read-only database.cpk, and could then
// not be deleted; such a copy loses the attribute first. The caller has
// checked that the file holds database.cpk's bytes.
bool DeleteCopy(FileSystem& files, const std::wstring& path) {
    if (files.IsReadOnly(path)) files.ClearReadOnly(path);
    return files.Delete(path);
}

// Renames a stale backup to the first free name that says what it is; the
// new name in *renamed. A name taken by a file or folder is passed over; any
// other refusal ends the attempt.
bool KeepStaleBackup(FileSystem& files, const std::wstring& backup, const std::wstring& archive,
                     std::wstring* renamed) {
    for (int number = 1; number <= kStaleBackupNames; ++number) {
        *renamed = StaleBackupName(archive, number);
        if (files.Rename(backup, *renamed)) return true;
        FileFailure why = files.LastFailure();
        if (why != FileFailure::FileInTheWay && why != FileFailure::FolderInTheWay) return false;
    }
    return false;
}

}  // namespace

GameArchives GameArchivesIn(const std::wstring& gameFolder) {
    GameArchives archives;
    archives.videoA = gameFolder + L"\\gamedata\\VideoA.cpk";
    archives.videoB = gameFolder + L"\\gamedata\\Videob.cpk";
    archives.videoABak = gameFolder + L"\\gamedata\\VideoA.cpk.bak";
    archives.videoBBak = gameFolder + L"\\gamedata\\Videob.cpk.bak";
    archives.database = gameFolder + L"\\gamedata\\database.cpk";
    return archives;
}

SwapResult BlockAnimations(FileSystem& files, const GameArchives& a) {
    for (const std::wstring* needed : {&a.videoA, &a.videoB, &a.database}) {
        if (!files.FileExists(*needed)) return Stopped(SwapStatus::Missing, *needed);
    }
    for (const std::wstring* backup : {&a.videoABak, &a.videoBBak}) {
        if (files.FileExists(*backup)) return Stopped(SwapStatus::InTheWay, *backup);
    }

    // The renames keep the archives' attributes: they are the player's files.
    UndoList undo;
    if (!files.Rename(a.videoA, a.videoABak)) return Failed(files, a.videoA, a.videoABak, undo);
    undo.Push(a.videoA, [&] { return files.Rename(a.videoABak, a.videoA); });

    if (!files.Rename(a.videoB, a.videoBBak)) return Failed(files, a.videoB, a.videoBBak, undo);
    undo.Push(a.videoB, [&] { return files.Rename(a.videoBBak, a.videoB); });

    // A failed copy may leave part of the target behind; the undo of each
    // copy removes it before the archive gets its name back.
    undo.Push(a.videoA, [&] { return RemoveCopy(files, a.videoA); });
    if (!files.Copy(a.database, a.videoA)) return Failed(files, a.videoA, a.videoA, undo);

    undo.Push(a.videoB, [&] { return RemoveCopy(files, a.videoB); });
    if (!files.Copy(a.database, a.videoB)) return Failed(files, a.videoB, a.videoB, undo);

    return SwapResult();
}

std::wstring StaleBackupName(const std::wstring& archive, int number) {
    if (number <= 1) return archive + L".before-block.bak";
    return archive + L".before-block-" + std::to_wstring(number) + L".bak";
}

SwapResult UnblockAnimations(FileSystem& files, const GameArchives& a) {
    // The copies are deleted only while the game's own archives lie beside
    // them as backups.
    for (const std::wstring* backup : {&a.videoABak, &a.videoBBak}) {
        if (!files.FileExists(*backup)) return Stopped(SwapStatus::Missing, *backup);
    }
    // Without database.cpk a copy cannot be told from an archive.
    if ((files.FileExists(a.videoA) || files.FileExists(a.videoB)) && !files.FileExists(a.database))
        return Stopped(SwapStatus::Missing, a.database);

    struct Pair {
        const std::wstring* archive;
        const std::wstring* backup;
        bool present;  // something the file test sees stands at the archive's name
        bool copy;     // and it holds database.cpk's bytes: the launcher's copy
        std::wstring staleName;
    };
    Pair pairs[] = {{&a.videoA, &a.videoABak, false, false, {}},
                    {&a.videoB, &a.videoBBak, false, false, {}}};
    // An archive that is there with bytes of its own was written after the
    // block, by a repair or an update: those bytes are the player's.
    // A file that cannot be read is neither: nothing is changed (the game
    // may hold its archives open).
    for (Pair& p : pairs) {
        p.present = files.FileExists(*p.archive);
        p.copy = p.present && files.SameContents(*p.archive, a.database);
        if (p.present && !p.copy && files.LastFailure() != FileFailure::None) {
            UndoList none;
            return Failed(files, *p.archive, *p.archive, none);
        }
    }

    UndoList undo;
    // A deleted copy comes back from database.cpk, whose bytes it held, and
    // only to a name that is still free.
    for (Pair& p : pairs) {
        if (!p.copy) continue;
        if (!DeleteCopy(files, *p.archive)) return Failed(files, *p.archive, *p.archive, undo);
        undo.Push(*p.archive, [&files, &a, archive = p.archive] {
            return files.CopyToNew(a.database, *archive);
        });
    }

    SwapResult result;
    for (Pair& p : pairs) {
        if (p.present && !p.copy) {
            // The backup is older than the archive; it stays, by a name that
            // says so, and the blocked state (a .bak) ends.
            if (!KeepStaleBackup(files, *p.backup, *p.archive, &p.staleName))
                return Failed(files, *p.backup, p.staleName, undo);
            undo.Push(*p.backup, [&files, &p] { return files.Rename(p.staleName, *p.backup); });
            result.kept.push_back({*p.archive, p.staleName});
        } else {
            if (!files.Rename(*p.backup, *p.archive))
                return Failed(files, *p.archive, *p.archive, undo);
            undo.Push(*p.archive, [&files, &p] { return files.Rename(*p.archive, *p.backup); });
        }
    }
    return result;
}
