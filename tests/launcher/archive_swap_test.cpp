// SPDX-License-Identifier: GPL-2.0-or-later
// Blocking and unblocking the animations on a real scratch folder: the two
// operations, their preconditions, and the undo after each refused step,
// checked byte for byte; and the file test and folder helpers beneath them.
#include <gtest/gtest.h>

#include <functional>

#include "LauncherFakes.h"
#include "launcher/ArchiveSwap.h"
#include "launcher/Runtime.h"

namespace {

using Files = std::map<std::wstring, std::string>;
using Op = FaultyFileSystem::Op;

// Takes the map by value, so the shared constants stay untouched; erasing a name that is not there
// returns the map unchanged.
Files Without(Files files, const std::wstring& name) {
    files.erase(name);
    return files;
}

// The folder before any block: each archive holds different bytes, so a snapshot shows exactly
// which file's contents ended up under which name.
const Files kUnblocked = {
    {L"VideoA.cpk", "game-A"},
    {L"Videob.cpk", "game-B"},
    {L"database.cpk", "database"},
};
// The folder after a block: each archive's own bytes moved to a ".bak" name, and database.cpk's
// bytes copied under both archive names, database.cpk itself unchanged; five entries against
// three.
const Files kBlocked = {
    {L"VideoA.cpk", "database"},   {L"Videob.cpk", "database"},   {L"VideoA.cpk.bak", "game-A"},
    {L"Videob.cpk.bak", "game-B"}, {L"database.cpk", "database"},
};

// Each test gets a fresh scratch folder and a FaultyFileSystem that refuses nothing until a test
// calls Refuse. The member order matters: archives is built from game.Path(), and members are
// initialised in declaration order, so game must stay declared first.
class ArchiveSwapTest : public ::testing::Test {
protected:
    // Writes every entry under the "gamedata" subfolder, where GameArchivesIn expects the
    // archives.
    void Lay(const Files& files) {
        for (const auto& [name, bytes] : files) game.Write(L"gamedata\\" + name, bytes);
    }
    // Reads the folder back as name-to-bytes, so it compares directly with the Files constants.
    Files GameData() const { return game.Snapshot(L"gamedata"); }
    // Builds the full path in the form the result's file fields report, for exact comparison.
    std::wstring InGameData(const std::wstring& name) const {
        return game.Path() + L"\\gamedata\\" + name;
    }

    ScratchFolder game;
    FaultyFileSystem files;
    GameArchives archives = GameArchivesIn(game.Path());
};

// A full round trip: blocking and then unblocking returns the folder to the same bytes under the
// same names.
TEST_F(ArchiveSwapTest, BlockAndUnblockSwapTheArchives) {
    Lay(kUnblocked);
    SwapResult blocked = BlockAnimations(files, archives);
    EXPECT_EQ(blocked.status, SwapStatus::Done);
    EXPECT_EQ(GameData(), kBlocked);

    SwapResult unblocked = UnblockAnimations(files, archives);
    EXPECT_EQ(unblocked.status, SwapStatus::Done);
    EXPECT_EQ(GameData(), kUnblocked);
}

// Two rounds, so the second block runs after an unblock has deleted the copies, and the attribute
// sets must come out the same both times.
TEST_F(ArchiveSwapTest, AReadOnlyInstallBlocksAndUnblocksAgainAndAgain) {
    // As after an install from a disc: the archives are read-only. The
    // player's files keep the attribute under either name; the copies never
    // carry it, so the next unblock can delete them.
    Lay(kUnblocked);
    // All three shipped files become read-only, as the test's comment describes.
    game.MakeReadOnly(L"gamedata", {L"VideoA.cpk", L"Videob.cpk", L"database.cpk"});
    // After a block the attribute follows each archive's bytes to its ".bak" name, and
    // database.cpk keeps its own; the two copies under the archive names are writable.
    const std::set<std::wstring> readOnlyBlocked = {L"VideoA.cpk.bak", L"Videob.cpk.bak",
                                                    L"database.cpk"};
    const std::set<std::wstring> readOnlyUnblocked = {L"VideoA.cpk", L"Videob.cpk",
                                                      L"database.cpk"};
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(BlockAnimations(files, archives).status, SwapStatus::Done);
        EXPECT_EQ(GameData(), kBlocked);
        EXPECT_EQ(game.ReadOnlyFiles(L"gamedata"), readOnlyBlocked);

        EXPECT_EQ(UnblockAnimations(files, archives).status, SwapStatus::Done);
        EXPECT_EQ(GameData(), kUnblocked);
        EXPECT_EQ(game.ReadOnlyFiles(L"gamedata"), readOnlyUnblocked);
    }
}

TEST_F(ArchiveSwapTest, UnblockWhenACopyIsAlreadyGone) {
    Files state = kBlocked;
    state.erase(L"Videob.cpk");
    Lay(state);
    EXPECT_EQ(UnblockAnimations(files, archives).status, SwapStatus::Done);
    EXPECT_EQ(GameData(), kUnblocked);
}

// One refused block: a label for the trace, the folder laid down, the status expected and the bare
// file name the result should report.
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
    // An older backup with other bytes already holds the name the block would rename Videob.cpk
    // to, so the block must refuse with InTheWay.
    backupB[L"Videob.cpk.bak"] = "old-B";
    const Precondition cases[] = {
        {"VideoA.cpk missing", noVideoA, SwapStatus::Missing, L"VideoA.cpk"},
        {"database.cpk missing", noDatabase, SwapStatus::Missing, L"database.cpk"},
        {"Videob.cpk.bak in the way", backupB, SwapStatus::InTheWay, L"Videob.cpk.bak"},
    };
    // Each case lays its state in its own scratch folder, so no case sees another's files; the
    // fixture's folder is not used here.
    for (const Precondition& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder other;
        for (const auto& [name, bytes] : c.state) other.Write(L"gamedata\\" + name, bytes);
        SwapResult result = BlockAnimations(files, GameArchivesIn(other.Path()));
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.file, other.Path() + L"\\gamedata\\" + c.file);
        // The refusal comes before any change: the folder is byte for byte as laid.
        EXPECT_EQ(other.Snapshot(L"gamedata"), c.state);
    }
}

TEST_F(ArchiveSwapTest, UnblockNeedsBothBackupsAndDatabase) {
    // Without Videob.cpk.bak, deleting Videob.cpk would leave the game without
    // its archive; without database.cpk, no copy can be told from an archive.
    const std::pair<const wchar_t*, Files> cases[] = {
        {L"Videob.cpk.bak", Without(kBlocked, L"Videob.cpk.bak")},
        {L"database.cpk", Without(kBlocked, L"database.cpk")},
    };
    for (const auto& [missing, state] : cases) {
        // SCOPED_TRACE wants a narrow string; each wide character is converted on its own, which
        // keeps these plain ASCII names readable.
        SCOPED_TRACE(std::string(missing, missing + wcslen(missing)));
        ScratchFolder other;
        for (const auto& [name, bytes] : state) other.Write(L"gamedata\\" + name, bytes);
        SwapResult result = UnblockAnimations(files, GameArchivesIn(other.Path()));
        EXPECT_EQ(result.status, SwapStatus::Missing);
        EXPECT_EQ(result.file, other.Path() + L"\\gamedata\\" + missing);
        EXPECT_EQ(other.Snapshot(L"gamedata"), state);
    }
}

// One refused operation. As the cases read, target is the path the operation aims at (the new name
// for a rename, the written file for a copy), and fileNamed is the archive the result should name.
struct RefusedStep {
    const char* what;
    Op op;
    const wchar_t* target;
    const wchar_t* fileNamed;
};

// The four steps of a block in order: both renames, then both copies. Refusing each in turn checks
// that every earlier step is undone; for example, refusing the copy to Videob.cpk leaves two
// renames and one copy to take back.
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
        // The reported file is the archive being handled, even when the refused rename aimed at
        // its ".bak" name.
        EXPECT_EQ(result.file, other.Path() + L"\\gamedata\\" + step.fileNamed);
        // An empty notRestored means every undo step succeeded.
        EXPECT_EQ(result.notRestored, L"");
        EXPECT_EQ(other.Snapshot(L"gamedata"), kUnblocked);
    }
}

// The unblock steps in order: delete both copies, then rename both backups back. A refused rename
// reports the archive name it aimed at.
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

// Two refusals: the last block step (the copy onto Videob.cpk) fails with DiskFull, then the
// undo's rename of VideoA.cpk.bak back fails with InUse. The forward rename aims at
// VideoA.cpk.bak, so only the undo meets the second refusal.
TEST_F(ArchiveSwapTest, AFailedUndoIsNamedAndTheRestStillPutBack) {
    Lay(kUnblocked);
    files.Refuse(Op::Copy, L"\\Videob.cpk", FileFailure::DiskFull);  // step 4
    files.Refuse(Op::Rename, L"\\VideoA.cpk", FileFailure::InUse);   // the way back of step 1
    SwapResult result = BlockAnimations(files, archives);
    EXPECT_EQ(result.status, SwapStatus::StepFailed);
    EXPECT_EQ(result.file, InGameData(L"Videob.cpk"));
    // The result keeps both reasons apart: cause for the step that failed, notRestoredCause for
    // the undo that failed.
    EXPECT_EQ(result.cause, FileFailure::DiskFull);
    EXPECT_EQ(result.notRestored, InGameData(L"VideoA.cpk"));
    EXPECT_EQ(result.notRestoredCause, FileFailure::InUse);
    // The game's own archives are all still there, one under its backup name.
    const Files expected = {
        {L"VideoA.cpk.bak", "game-A"},
        {L"Videob.cpk", "game-B"},
        {L"database.cpk", "database"},
    };
    // The undo goes on past its own failure: the VideoA.cpk copy is deleted and Videob.cpk.bak
    // renamed back, so only VideoA's archive stays under its backup name.
    EXPECT_EQ(GameData(), expected);
}

// What the real disk says when something stands in the way, and that the
// folder is as it was afterwards, attributes included.
TEST_F(ArchiveSwapTest, TheDisksReasonIsKeptAndTheFolderIsAsItWas) {
    // Each case lays a folder, puts one obstacle in place, runs one operation on the real disk and
    // expects the failing step's file, the reason and the path it aimed at.
    struct Case {
        const char* what;
        Files before;
        std::set<std::wstring> readOnly;
        const wchar_t* folderInTheWay;  // made as a folder, or null
        const wchar_t* heldOpen;        // held open by another program, or null
        bool block;
        const wchar_t* file;
        // The reason the real file system gives, mapped as FileFailureOfTheSystemsCodes checks
        // below.
        FileFailure cause;
        // The path the failing operation aimed at: for a block rename this is the ".bak" name, not
        // the archive.
        const wchar_t* target;
    };
    // For example, the first case: the block renames VideoA.cpk first, then fails renaming
    // Videob.cpk onto the folder, and the undo must rename VideoA.cpk.bak back for the folder to
    // match before.
    const Case cases[] = {
        {"block, folder Videob.cpk.bak",
         kUnblocked,
         {},
         L"Videob.cpk.bak",
         nullptr,
         true,
         L"Videob.cpk",
         FileFailure::FolderInTheWay,
         L"Videob.cpk.bak"},
        {"unblock, folder VideoA.cpk",
         Without(kBlocked, L"VideoA.cpk"),
         {},
         L"VideoA.cpk",
         nullptr,
         false,
         L"VideoA.cpk",
         FileFailure::FolderInTheWay,
         L"VideoA.cpk"},
        {"block, Videob.cpk in use",
         kUnblocked,
         {},
         nullptr,
         L"Videob.cpk",
         true,
         L"Videob.cpk",
         FileFailure::InUse,
         L"Videob.cpk.bak"},
        {"unblock, copy Videob.cpk in use",
         kBlocked,
         {},
         nullptr,
         L"Videob.cpk",
         false,
         L"Videob.cpk",
         FileFailure::InUse,
         L"Videob.cpk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder other;
        for (const auto& [name, bytes] : c.before) other.Write(L"gamedata\\" + name, bytes);
        // No shown case sets read-only files, so this call gets an empty set here.
        other.MakeReadOnly(L"gamedata", c.readOnly);
        if (c.folderInTheWay) other.MakeFolder(std::wstring(L"gamedata\\") + c.folderInTheWay);
        // Taken after the obstacle folder is made, so the comparison afterwards covers the folder
        // as the operation found it.
        Files before = other.Snapshot(L"gamedata");
        std::wstring gamedata = other.Path() + L"\\gamedata\\";
        SwapResult result;
        {
            // The inner scope ends the hold before the folder is read back, so the checks below
            // see the folder with no handle left open.
            HeldOpen held(c.heldOpen ? gamedata + c.heldOpen : std::wstring());
            GameArchives otherArchives = GameArchivesIn(other.Path());
            result = c.block ? BlockAnimations(files, otherArchives)
                             : UnblockAnimations(files, otherArchives);
        }
        EXPECT_EQ(result.status, SwapStatus::StepFailed);
        EXPECT_EQ(result.file, gamedata + c.file);
        EXPECT_EQ(result.cause, c.cause);
        EXPECT_EQ(result.target, gamedata + c.target);
        EXPECT_EQ(result.notRestored, L"");
        EXPECT_EQ(other.Snapshot(L"gamedata"), before);
        // Attributes count as part of the folder being as it was.
        EXPECT_EQ(other.ReadOnlyFiles(L"gamedata"), c.readOnly);
    }
}

// After a block, a repair or an update of the game may write the animation
// archives anew. Unblock deletes only what holds database.cpk's bytes: every
// other file's bytes are still in the folder afterwards, the archive by its
// own name and the backup from before the block by a name that says so.
TEST_F(ArchiveSwapTest, UnblockKeepsArchivesThatARepairWrote) {
    // Each case blocks a fresh folder, writes repaired archives over it, then unblocks and expects
    // every non-copy file kept. The kept pairs list, in order, each archive left in place and the
    // name its old bytes were moved to.
    struct Case {
        const char* what;
        Files repaired;                 // written over the blocked state
        std::set<std::wstring> readOnly;
        Files after;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> kept;  // archive, backup
    };
    // The third case has the same length as database.cpk ("DATABASE" and "database" are eight
    // bytes each), so only a byte-by-byte comparison can tell it is not a copy. In the second case
    // ".before-block.bak" is taken, so the next free name gets "-2".
    const Case cases[] = {
        {"VideoA.cpk repaired",
         {{L"VideoA.cpk", "repaired-A"}},
         {},
         {{L"VideoA.cpk", "repaired-A"},
          {L"VideoA.cpk.before-block.bak", "game-A"},
          {L"Videob.cpk", "game-B"},
          {L"database.cpk", "database"}},
         {{L"VideoA.cpk", L"VideoA.cpk.before-block.bak"}}},
        {"both repaired, Videob.cpk read-only, a stale name already taken",
         {{L"VideoA.cpk", "repaired-A"},
          {L"Videob.cpk", "repaired-B"},
          {L"Videob.cpk.before-block.bak", "older-B"}},
         {L"Videob.cpk"},
         {{L"VideoA.cpk", "repaired-A"},
          {L"VideoA.cpk.before-block.bak", "game-A"},
          {L"Videob.cpk", "repaired-B"},
          {L"Videob.cpk.before-block.bak", "older-B"},
          {L"Videob.cpk.before-block-2.bak", "game-B"},
          {L"database.cpk", "database"}},
         {{L"VideoA.cpk", L"VideoA.cpk.before-block.bak"},
          {L"Videob.cpk", L"Videob.cpk.before-block-2.bak"}}},
        {"same size as database.cpk, other bytes",
         {{L"Videob.cpk", "DATABASE"}},
         {},
         {{L"VideoA.cpk", "game-A"},
          {L"Videob.cpk", "DATABASE"},
          {L"Videob.cpk.before-block.bak", "game-B"},
          {L"database.cpk", "database"}},
         {{L"Videob.cpk", L"Videob.cpk.before-block.bak"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder other;
        for (const auto& [name, bytes] : kUnblocked) other.Write(L"gamedata\\" + name, bytes);
        GameArchives otherArchives = GameArchivesIn(other.Path());
        // An ASSERT inside the loop ends the whole test, not just this case, if the block fails.
        ASSERT_EQ(BlockAnimations(files, otherArchives).status, SwapStatus::Done);
        // Written after the block, so these bytes replace the copies or add a stale backup name.
        for (const auto& [name, bytes] : c.repaired) other.Write(L"gamedata\\" + name, bytes);
        other.MakeReadOnly(L"gamedata", c.readOnly);

        SwapResult result = UnblockAnimations(files, otherArchives);
        EXPECT_EQ(result.status, SwapStatus::Done);
        EXPECT_EQ(other.Snapshot(L"gamedata"), c.after);
        EXPECT_EQ(other.ReadOnlyFiles(L"gamedata"), c.readOnly);
        std::wstring gamedata = other.Path() + L"\\gamedata\\";
        // Checked with ASSERT so the loop below never indexes past the end of kept.
        ASSERT_EQ(result.kept.size(), c.kept.size());
        for (size_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(result.kept[i].archive, gamedata + c.kept[i].first);
            EXPECT_EQ(result.kept[i].backup, gamedata + c.kept[i].second);
        }
        // The blocked state is over: the next start does not unblock again.
        EXPECT_FALSE(files.FileExists(otherArchives.videoABak));
    }
}

TEST_F(ArchiveSwapTest, AnArchiveThatCannotBeReadStopsTheUnblock) {
    // The game holds Videob.cpk with no sharing: whether it is the launcher's
    // copy cannot be told, so nothing is changed.
    Lay(kBlocked);
    // A share mode of zero refuses every other open while the handle is held, so the unblock
    // cannot read the file to compare it.
    HANDLE locked = CreateFileW(InGameData(L"Videob.cpk").c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    SwapResult result = UnblockAnimations(files, archives);
    // Closed right after the call, so the snapshot below can read the file.
    CloseHandle(locked);
    EXPECT_EQ(result.status, SwapStatus::StepFailed);
    EXPECT_EQ(result.file, InGameData(L"Videob.cpk"));
    EXPECT_EQ(result.cause, FileFailure::InUse);
    EXPECT_EQ(result.notRestored, L"");
    EXPECT_EQ(GameData(), kBlocked);
}

TEST_F(ArchiveSwapTest, AnUndoneUnblockNeverCopiesDatabaseOverAnArchive) {
    // VideoA.cpk was repaired; Videob.cpk is the launcher's copy. The last
    // step fails: the stale backup gets its name back, the copy is made
    // again, and the repaired archive is untouched.
    Files before = kBlocked;
    // VideoA.cpk no longer holds database.cpk's bytes, so the unblock must keep it rather than
    // delete it.
    before[L"VideoA.cpk"] = "repaired-A";
    Lay(before);
    // Refuses the rename of Videob.cpk.bak back to Videob.cpk, the last unblock step.
    files.Refuse(Op::Rename, L"\\Videob.cpk", FileFailure::InUse);
    SwapResult result = UnblockAnimations(files, archives);
    EXPECT_EQ(result.status, SwapStatus::StepFailed);
    EXPECT_EQ(result.notRestored, L"");
    // An undone unblock reports no kept archives, though VideoA.cpk's backup had been moved aside
    // during it.
    EXPECT_TRUE(result.kept.empty());
    EXPECT_EQ(GameData(), before);
}

TEST_F(ArchiveSwapTest, AReadOnlyCopyFromAnEarlierBlockIsUnblocked) {
    // Copies made before the launcher cleared the attribute are read-only;
    // the game's archives under their backup names are the player's and keep
    // theirs.
    Lay(kBlocked);
    // Every file is read-only, the copies included; the unblock still deletes the copies.
    game.MakeReadOnly(L"gamedata", {L"VideoA.cpk", L"Videob.cpk", L"VideoA.cpk.bak",
                                    L"Videob.cpk.bak", L"database.cpk"});
    SwapResult result = UnblockAnimations(files, archives);
    EXPECT_EQ(result.status, SwapStatus::Done);
    EXPECT_EQ(GameData(), kUnblocked);
    // The attribute of each ".bak" file moves with it back to the archive name; database.cpk keeps
    // its own.
    EXPECT_EQ(game.ReadOnlyFiles(L"gamedata"),
              (std::set<std::wstring>{L"VideoA.cpk", L"Videob.cpk", L"database.cpk"}));
}

TEST_F(ArchiveSwapTest, AnUndoneUnblockPutsBackWritableCopies) {
    // The read-only copy loses its attribute on the way out; the one the undo
    // makes again from database.cpk is writable like every copy.
    Lay(kBlocked);
    // Only the VideoA.cpk copy is read-only; the Videob.cpk copy is writable.
    game.MakeReadOnly(L"gamedata", {L"VideoA.cpk", L"VideoA.cpk.bak", L"database.cpk"});
    files.Refuse(Op::Rename, L"\\Videob.cpk", FileFailure::AccessDenied);
    SwapResult result = UnblockAnimations(files, archives);
    EXPECT_EQ(result.status, SwapStatus::StepFailed);
    EXPECT_EQ(result.cause, FileFailure::AccessDenied);
    EXPECT_EQ(result.notRestored, L"");
    EXPECT_EQ(GameData(), kBlocked);
    // VideoA.cpk is made again from database.cpk during the undo and comes back writable, while
    // its backup keeps the attribute.
    EXPECT_EQ(game.ReadOnlyFiles(L"gamedata"),
              (std::set<std::wstring>{L"VideoA.cpk.bak", L"database.cpk"}));
}

}  // namespace

namespace {

// FileExists answers true only for a plain file: read-only and archive attributes still count,
// while hidden or system files, a folder and a missing name do not.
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
            // A two-byte file is enough, since only the name and attributes matter here.
            folder.Write(c.name, "MZ");
            SetFileAttributesW(path.c_str(), c.attributes);
        }
        // The path is narrowed character by character for the failure message.
        EXPECT_EQ(files.FileExists(path), c.exists) << std::string(path.begin(), path.end());
    }
    EXPECT_FALSE(files.FileExists(folder.Path() + L"\\missing.exe"));
}

// Each refused operation must return false and leave a specific reason in LastFailure. A hidden
// file is one FileExists does not see, so a rename onto it reports FileInTheWay rather than Other.
TEST(Win32FileSystem, SaysWhyTheDiskRefused) {
    ScratchFolder folder;
    auto at = [&](const wchar_t* name) { return folder.Path() + L"\\" + name; };
    folder.Write(L"file", "bytes");
    folder.Write(L"read-only", "bytes");
    SetFileAttributesW(at(L"read-only").c_str(), FILE_ATTRIBUTE_READONLY);
    folder.Write(L"open", "bytes");
    folder.MakeFolder(L"folder");
    folder.Write(L"hidden", "bytes");
    SetFileAttributesW(at(L"hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
    HeldOpen held(at(L"open"));
    ASSERT_TRUE(held.IsOpen());

    Win32FileSystem files;
    struct Case {
        const char* what;
        std::function<bool()> operation;
        FileFailure cause;
    };
    const Case cases[] = {
        {"delete a read-only file", [&] { return files.Delete(at(L"read-only")); },
         FileFailure::AccessDenied},
        {"delete an open file", [&] { return files.Delete(at(L"open")); }, FileFailure::InUse},
        {"rename an open file", [&] { return files.Rename(at(L"open"), at(L"moved")); },
         FileFailure::InUse},
        {"copy onto an open file", [&] { return files.Copy(at(L"file"), at(L"open")); },
         FileFailure::InUse},
        {"rename onto a folder", [&] { return files.Rename(at(L"file"), at(L"folder")); },
         FileFailure::FolderInTheWay},
        {"copy onto a folder", [&] { return files.Copy(at(L"file"), at(L"folder")); },
         FileFailure::FolderInTheWay},
        {"delete a folder", [&] { return files.Delete(at(L"folder")); },
         FileFailure::FolderInTheWay},
        {"rename onto a hidden file", [&] { return files.Rename(at(L"file"), at(L"hidden")); },
         FileFailure::FileInTheWay},
        {"rename a missing file", [&] { return files.Rename(at(L"missing"), at(L"moved")); },
         FileFailure::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.operation());
        EXPECT_EQ(files.LastFailure(), c.cause);
        // A success clears the reason again.
        ASSERT_TRUE(files.Copy(at(L"file"), at(L"scratch")));
        EXPECT_EQ(files.LastFailure(), FileFailure::None);
    }
    // The refused delete and the operations on the held file left their bytes intact.
    EXPECT_EQ(ReadAll(at(L"read-only")), "bytes");
    EXPECT_EQ(ReadAll(at(L"open")), "bytes");
}

// FileFailureOf maps a system error and whether the target is a folder. Access denied on a folder
// becomes FolderInTheWay, while a sharing violation stays InUse whatever the target.
TEST(Win32FileSystem, FileFailureOfTheSystemsCodes) {
    struct Case {
        DWORD error;
        bool targetIsFolder;
        FileFailure cause;
    };
    const Case cases[] = {
        {ERROR_SUCCESS, false, FileFailure::None},
        {ERROR_SHARING_VIOLATION, false, FileFailure::InUse},
        {ERROR_LOCK_VIOLATION, false, FileFailure::InUse},
        {ERROR_USER_MAPPED_FILE, false, FileFailure::InUse},
        {ERROR_DISK_FULL, false, FileFailure::DiskFull},
        {ERROR_HANDLE_DISK_FULL, false, FileFailure::DiskFull},
        {ERROR_ACCESS_DENIED, false, FileFailure::AccessDenied},
        {ERROR_ACCESS_DENIED, true, FileFailure::FolderInTheWay},
        {ERROR_WRITE_PROTECT, false, FileFailure::AccessDenied},
        {ERROR_ALREADY_EXISTS, true, FileFailure::FolderInTheWay},
        {ERROR_FILE_EXISTS, true, FileFailure::FolderInTheWay},
        // A file of that name the file test does not see (hidden, system).
        {ERROR_ALREADY_EXISTS, false, FileFailure::FileInTheWay},
        {ERROR_FILE_EXISTS, false, FileFailure::FileInTheWay},
        {ERROR_FILE_NOT_FOUND, false, FileFailure::Other},
        {ERROR_SHARING_VIOLATION, true, FileFailure::InUse},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileFailureOf(c.error, c.targetIsFolder), c.cause)
            << c.error << (c.targetIsFolder ? " on a folder" : "");
    }
}

// Copy gives the new file no read-only attribute while leaving the source's attributes as they
// were; the final Delete succeeds because the copy is writable.
TEST(Win32FileSystem, ACopyIsNeverReadOnlyAndTheSourceKeepsItsAttributes) {
    ScratchFolder folder;
    std::wstring source = folder.Path() + L"\\database.cpk";
    std::wstring copy = folder.Path() + L"\\VideoA.cpk";
    folder.Write(L"database.cpk", "database");
    SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    Win32FileSystem files;
    ASSERT_TRUE(files.Copy(source, copy));
    EXPECT_EQ(ReadAll(copy), "database");
    EXPECT_FALSE(files.IsReadOnly(copy));
    EXPECT_TRUE(files.IsReadOnly(source));
    // Only the read-only attribute goes.
    EXPECT_TRUE(GetFileAttributesW(copy.c_str()) & FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_TRUE(files.Delete(copy));
}

// SameContents answers false both for files that differ and for a file it cannot read; LastFailure
// tells the two apart, None for an answer and a reason for a failure.
TEST(Win32FileSystem, SameContentsComparesEveryByte) {
    ScratchFolder folder;
    std::string big(200000, 'x');  // more than one block of the comparison
    std::string lastDiffers = big;
    // Only the final byte differs, so a comparison that stopped early would miss it.
    lastDiffers.back() = 'y';
    folder.Write(L"a", big);
    folder.Write(L"same", big);
    folder.Write(L"last", lastDiffers);
    // One byte shorter, so a length check alone decides this case.
    folder.Write(L"short", big.substr(1));
    folder.Write(L"empty", "");
    folder.Write(L"empty2", "");
    auto at = [&](const wchar_t* name) { return folder.Path() + L"\\" + name; };
    Win32FileSystem files;
    EXPECT_TRUE(files.SameContents(at(L"a"), at(L"same")));
    EXPECT_TRUE(files.SameContents(at(L"empty"), at(L"empty2")));
    EXPECT_FALSE(files.SameContents(at(L"a"), at(L"last")));
    EXPECT_EQ(files.LastFailure(), FileFailure::None);  // an answer, not a failure
    EXPECT_FALSE(files.SameContents(at(L"a"), at(L"short")));
    EXPECT_EQ(files.LastFailure(), FileFailure::None);
    EXPECT_FALSE(files.SameContents(at(L"a"), at(L"missing")));
    EXPECT_NE(files.LastFailure(), FileFailure::None);
    // The game may hold its archives open while they are compared.
    HeldOpen held(at(L"a"));
    EXPECT_TRUE(files.SameContents(at(L"a"), at(L"same")));
    // A file no one else may read is not taken for one that differs.
    HANDLE locked = CreateFileW(at(L"same").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    // A file held with no sharing reads as a failure with InUse, so a caller must check
    // LastFailure after a false before treating the files as different.
    EXPECT_FALSE(files.SameContents(at(L"a"), at(L"same")));
    EXPECT_EQ(files.LastFailure(), FileFailure::InUse);
    CloseHandle(locked);
}

// FolderOfPath cuts at the last backslash, so "D:\\tirrel.exe" gives "D:" with no backslash, a UNC
// path with non-ASCII names keeps everything before the name, and a bare name gives an empty
// string.
TEST(FolderOfPath, DropsTheNameAndTheTrailingBackslash) {
    EXPECT_EQ(FolderOfPath(L"D:\\PAL4\\tirrel.exe"), L"D:\\PAL4");
    EXPECT_EQ(FolderOfPath(L"D:\\tirrel.exe"), L"D:");
    EXPECT_EQ(FolderOfPath(L"\\\\server\\share\\游戏\\tirrel.exe"), L"\\\\server\\share\\游戏");
    EXPECT_EQ(FolderOfPath(L"tirrel.exe"), L"");
}

}  // namespace
