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
// not be deleted; such a copy loses the attribute first. A read-only file
// with other bytes is not the launcher's copy: it keeps its attribute, and
// the delete is refused.
bool DeleteCopy(FileSystem& files, const std::wstring& path, const std::wstring& database) {
    if (files.IsReadOnly(path) && files.SameContents(path, database)) files.ClearReadOnly(path);
    return files.Delete(path);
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

SwapResult UnblockAnimations(FileSystem& files, const GameArchives& a) {
    // The copies are deleted only while the game's own archives lie beside
    // them as backups.
    for (const std::wstring* backup : {&a.videoABak, &a.videoBBak}) {
        if (!files.FileExists(*backup)) return Stopped(SwapStatus::Missing, *backup);
    }

    UndoList undo;
    // A copy that is already gone needs no deleting. A deleted copy comes
    // back from database.cpk, whose bytes it held.
    if (files.FileExists(a.videoA)) {
        if (!DeleteCopy(files, a.videoA, a.database))
            return Failed(files, a.videoA, a.videoA, undo);
        undo.Push(a.videoA, [&] { return files.Copy(a.database, a.videoA); });
    }
    if (files.FileExists(a.videoB)) {
        if (!DeleteCopy(files, a.videoB, a.database))
            return Failed(files, a.videoB, a.videoB, undo);
        undo.Push(a.videoB, [&] { return files.Copy(a.database, a.videoB); });
    }

    if (!files.Rename(a.videoABak, a.videoA)) return Failed(files, a.videoA, a.videoA, undo);
    undo.Push(a.videoA, [&] { return files.Rename(a.videoA, a.videoABak); });

    if (!files.Rename(a.videoBBak, a.videoB)) return Failed(files, a.videoB, a.videoB, undo);
    return SwapResult();
}
