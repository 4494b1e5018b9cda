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
    // not be put back. The rest are still tried: each one back in place is
    // one archive fewer for the player to repair.
    std::wstring Run() {
        std::wstring firstFailure;
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
            if (!step->undo() && firstFailure.empty()) firstFailure = step->file;
        }
        return firstFailure;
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

SwapResult Failed(const std::wstring& file, UndoList& undo) {
    SwapResult result = Stopped(SwapStatus::StepFailed, file);
    result.notRestored = undo.Run();
    return result;
}

// Removes a copy of database.cpk (possibly a partial one from a failed copy);
// its bytes are still in database.cpk.
bool RemoveCopy(FileSystem& files, const std::wstring& path) {
    return !files.FileExists(path) || files.Delete(path);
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

    UndoList undo;
    if (!files.Rename(a.videoA, a.videoABak)) return Failed(a.videoA, undo);
    undo.Push(a.videoA, [&] { return files.Rename(a.videoABak, a.videoA); });

    if (!files.Rename(a.videoB, a.videoBBak)) return Failed(a.videoB, undo);
    undo.Push(a.videoB, [&] { return files.Rename(a.videoBBak, a.videoB); });

    // A failed copy may leave part of the target behind; the undo of each
    // copy removes it before the archive gets its name back.
    undo.Push(a.videoA, [&] { return RemoveCopy(files, a.videoA); });
    if (!files.Copy(a.database, a.videoA)) return Failed(a.videoA, undo);

    undo.Push(a.videoB, [&] { return RemoveCopy(files, a.videoB); });
    if (!files.Copy(a.database, a.videoB)) return Failed(a.videoB, undo);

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
        if (!files.Delete(a.videoA)) return Failed(a.videoA, undo);
        undo.Push(a.videoA, [&] { return files.Copy(a.database, a.videoA); });
    }
    if (files.FileExists(a.videoB)) {
        if (!files.Delete(a.videoB)) return Failed(a.videoB, undo);
        undo.Push(a.videoB, [&] { return files.Copy(a.database, a.videoB); });
    }

    if (!files.Rename(a.videoABak, a.videoA)) return Failed(a.videoA, undo);
    undo.Push(a.videoA, [&] { return files.Rename(a.videoA, a.videoABak); });

    if (!files.Rename(a.videoBBak, a.videoB)) return Failed(a.videoB, undo);
    return SwapResult();
}
