// Blocking and unblocking the animations on a real scratch folder: the two
// operations, their preconditions, and the undo after each refused step,
// checked byte for byte; and the file test and folder helpers beneath them.
#include <gtest/gtest.h>

#include "LauncherFakes.h"
#include "launcher/ArchiveSwap.h"
#include "launcher/Runtime.h"

namespace {

using Files = std::map<std::wstring, std::string>;
using Op = FaultyFileSystem::Op;

const Files kUnblocked = {
    {L"VideoA.cpk", "game-A"},
    {L"Videob.cpk", "game-B"},
    {L"database.cpk", "database"},
};
const Files kBlocked = {
    {L"VideoA.cpk", "database"},   {L"Videob.cpk", "database"},   {L"VideoA.cpk.bak", "game-A"},
    {L"Videob.cpk.bak", "game-B"}, {L"database.cpk", "database"},
};

class ArchiveSwapTest : public ::testing::Test {
protected:
    void Lay(const Files& files) {
        for (const auto& [name, bytes] : files) game.Write(L"gamedata\\" + name, bytes);
    }
    Files GameData() const { return game.Snapshot(L"gamedata"); }
    std::wstring InGameData(const std::wstring& name) const {
        return game.Path() + L"\\gamedata\\" + name;
    }

    ScratchFolder game;
    FaultyFileSystem files;
    GameArchives archives = GameArchivesIn(game.Path());
};

TEST_F(ArchiveSwapTest, BlockAndUnblockSwapTheArchives) {
    Lay(kUnblocked);
    SwapResult blocked = BlockAnimations(files, archives);
    EXPECT_EQ(blocked.status, SwapStatus::Done);
    EXPECT_EQ(GameData(), kBlocked);

    SwapResult unblocked = UnblockAnimations(files, archives);
    EXPECT_EQ(unblocked.status, SwapStatus::Done);
    EXPECT_EQ(GameData(), kUnblocked);
}

TEST_F(ArchiveSwapTest, UnblockWhenACopyIsAlreadyGone) {
    Files state = kBlocked;
    state.erase(L"Videob.cpk");
    Lay(state);
    EXPECT_EQ(UnblockAnimations(files, archives).status, SwapStatus::Done);
    EXPECT_EQ(GameData(), kUnblocked);
}

struct Precondition {
    const char* what;
    Files state;
    SwapStatus status;
    const wchar_t* file;
};

TEST_F(ArchiveSwapTest, BlockChangesNothingWhenAFileIsMissingOrABackupInTheWay) {
    Files noVideoA = kUnblocked, noDatabase = kUnblocked, backupB = kUnblocked;
    noVideoA.erase(L"VideoA.cpk");
    noDatabase.erase(L"database.cpk");
    backupB[L"Videob.cpk.bak"] = "old-B";
    const Precondition cases[] = {
        {"VideoA.cpk missing", noVideoA, SwapStatus::Missing, L"VideoA.cpk"},
        {"database.cpk missing", noDatabase, SwapStatus::Missing, L"database.cpk"},
        {"Videob.cpk.bak in the way", backupB, SwapStatus::InTheWay, L"Videob.cpk.bak"},
    };
    for (const Precondition& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder other;
        for (const auto& [name, bytes] : c.state) other.Write(L"gamedata\\" + name, bytes);
        SwapResult result = BlockAnimations(files, GameArchivesIn(other.Path()));
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.file, other.Path() + L"\\gamedata\\" + c.file);
        EXPECT_EQ(other.Snapshot(L"gamedata"), c.state);
    }
}

TEST_F(ArchiveSwapTest, UnblockNeedsBothBackups) {
    // Without Videob.cpk.bak, deleting Videob.cpk would leave the game without
    // its archive.
    Files state = kBlocked;
    state.erase(L"Videob.cpk.bak");
    Lay(state);
    SwapResult result = UnblockAnimations(files, archives);
    EXPECT_EQ(result.status, SwapStatus::Missing);
    EXPECT_EQ(result.file, InGameData(L"Videob.cpk.bak"));
    EXPECT_EQ(GameData(), state);
}

struct RefusedStep {
    const char* what;
    Op op;
    const wchar_t* target;
    const wchar_t* fileNamed;
};

TEST_F(ArchiveSwapTest, BlockIsUndoneWhenAStepFails) {
    const RefusedStep steps[] = {
        {"rename VideoA.cpk", Op::Rename, L"\\VideoA.cpk.bak", L"VideoA.cpk"},
        {"rename Videob.cpk", Op::Rename, L"\\Videob.cpk.bak", L"Videob.cpk"},
        {"copy to VideoA.cpk", Op::Copy, L"\\VideoA.cpk", L"VideoA.cpk"},
        {"copy to Videob.cpk", Op::Copy, L"\\Videob.cpk", L"Videob.cpk"},
    };
    for (const RefusedStep& step : steps) {
        SCOPED_TRACE(step.what);
        ScratchFolder other;
        for (const auto& [name, bytes] : kUnblocked) other.Write(L"gamedata\\" + name, bytes);
        FaultyFileSystem faulty;
        faulty.Refuse(step.op, step.target);
        SwapResult result = BlockAnimations(faulty, GameArchivesIn(other.Path()));
        EXPECT_EQ(result.status, SwapStatus::StepFailed);
        EXPECT_EQ(result.file, other.Path() + L"\\gamedata\\" + step.fileNamed);
        EXPECT_EQ(result.notRestored, L"");
        EXPECT_EQ(other.Snapshot(L"gamedata"), kUnblocked);
    }
}

TEST_F(ArchiveSwapTest, UnblockIsUndoneWhenAStepFails) {
    const RefusedStep steps[] = {
        {"delete VideoA.cpk", Op::Delete, L"\\VideoA.cpk", L"VideoA.cpk"},
        {"delete Videob.cpk", Op::Delete, L"\\Videob.cpk", L"Videob.cpk"},
        {"rename VideoA.cpk.bak", Op::Rename, L"\\VideoA.cpk", L"VideoA.cpk"},
        {"rename Videob.cpk.bak", Op::Rename, L"\\Videob.cpk", L"Videob.cpk"},
    };
    for (const RefusedStep& step : steps) {
        SCOPED_TRACE(step.what);
        ScratchFolder other;
        for (const auto& [name, bytes] : kBlocked) other.Write(L"gamedata\\" + name, bytes);
        FaultyFileSystem faulty;
        faulty.Refuse(step.op, step.target);
        SwapResult result = UnblockAnimations(faulty, GameArchivesIn(other.Path()));
        EXPECT_EQ(result.status, SwapStatus::StepFailed);
        EXPECT_EQ(result.file, other.Path() + L"\\gamedata\\" + step.fileNamed);
        EXPECT_EQ(result.notRestored, L"");
        EXPECT_EQ(other.Snapshot(L"gamedata"), kBlocked);
    }
}

TEST_F(ArchiveSwapTest, AFailedUndoIsNamedAndTheRestStillPutBack) {
    Lay(kUnblocked);
    files.Refuse(Op::Copy, L"\\Videob.cpk");    // step 4
    files.Refuse(Op::Rename, L"\\VideoA.cpk");  // the way back of step 1
    SwapResult result = BlockAnimations(files, archives);
    EXPECT_EQ(result.status, SwapStatus::StepFailed);
    EXPECT_EQ(result.file, InGameData(L"Videob.cpk"));
    EXPECT_EQ(result.notRestored, InGameData(L"VideoA.cpk"));
    // The game's own archives are all still there, one under its backup name.
    const Files expected = {
        {L"VideoA.cpk.bak", "game-A"},
        {L"Videob.cpk", "game-B"},
        {L"database.cpk", "database"},
    };
    EXPECT_EQ(GameData(), expected);
}

TEST_F(ArchiveSwapTest, AFolderInTheWayOfABackupIsUndoneOnTheRealDisk) {
    // The file test does not see a folder, so the rename meets it.
    Lay(kUnblocked);
    game.MakeFolder(L"gamedata\\Videob.cpk.bak");
    Files before = GameData();
    SwapResult result = BlockAnimations(files, archives);
    EXPECT_EQ(result.status, SwapStatus::StepFailed);
    EXPECT_EQ(result.file, InGameData(L"Videob.cpk"));
    EXPECT_EQ(GameData(), before);
}

TEST_F(ArchiveSwapTest, AReadOnlyCopyIsUndoneOnTheRealDisk) {
    Lay(kBlocked);
    SetFileAttributesW(InGameData(L"Videob.cpk").c_str(), FILE_ATTRIBUTE_READONLY);
    SwapResult result = UnblockAnimations(files, archives);
    EXPECT_EQ(result.status, SwapStatus::StepFailed);
    EXPECT_EQ(result.file, InGameData(L"Videob.cpk"));
    EXPECT_EQ(result.notRestored, L"");
    EXPECT_EQ(GameData(), kBlocked);
}

}  // namespace

namespace {

TEST(Win32FileSystem, FileExistsSeesOrdinaryFilesOnly) {
    ScratchFolder folder;
    struct Case {
        const wchar_t* name;
        DWORD attributes;  // 0: a folder of that name
        bool exists;
    };
    const Case cases[] = {
        {L"ordinary.exe", FILE_ATTRIBUTE_NORMAL, true},
        {L"readonly.exe", FILE_ATTRIBUTE_READONLY, true},
        {L"archived.exe", FILE_ATTRIBUTE_ARCHIVE, true},
        {L"hidden.exe", FILE_ATTRIBUTE_HIDDEN, false},
        {L"system.exe", FILE_ATTRIBUTE_SYSTEM, false},
        {L"PAL4.exe", 0, false},
    };
    Win32FileSystem files;
    for (const Case& c : cases) {
        std::wstring path = folder.Path() + L"\\" + c.name;
        if (c.attributes == 0) {
            folder.MakeFolder(c.name);
        } else {
            folder.Write(c.name, "MZ");
            SetFileAttributesW(path.c_str(), c.attributes);
        }
        EXPECT_EQ(files.FileExists(path), c.exists) << std::string(path.begin(), path.end());
    }
    EXPECT_FALSE(files.FileExists(folder.Path() + L"\\missing.exe"));
}

TEST(FolderOfPath, DropsTheNameAndTheTrailingBackslash) {
    EXPECT_EQ(FolderOfPath(L"D:\\PAL4\\tirrel.exe"), L"D:\\PAL4");
    EXPECT_EQ(FolderOfPath(L"D:\\tirrel.exe"), L"D:");
    EXPECT_EQ(FolderOfPath(L"\\\\server\\share\\游戏\\tirrel.exe"), L"\\\\server\\share\\游戏");
    EXPECT_EQ(FolderOfPath(L"tirrel.exe"), L"");
}

}  // namespace
