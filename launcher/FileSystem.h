// SPDX-License-Identifier: GPL-2.0-or-later
// File operations of the launcher on the game's folder.
#pragma once

#include <string>

// Why a change to the disk was refused, as far as the player can act on it.
enum class FileFailure {
    None,            // the operation succeeded
    Other,           // a reason the launcher has no words for
    InUse,           // another program holds the file open (often the game itself)
    FolderInTheWay,  // a folder has the name the operation needs
    FileInTheWay,    // so has a file that the file test does not see (hidden, system)
    AccessDenied,    // no right to change it, a read-only file or medium
    DiskFull,
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // True only for an ordinary file: folders, hidden files and system files
    // do not count.
    virtual bool FileExists(const std::wstring& path) = 0;
    // Fails when the target exists.
    virtual bool Rename(const std::wstring& from, const std::wstring& to) = 0;
    // Copies the whole file; the target is created or replaced. The copy is
    // never read-only, whatever the source is: the launcher must be able to
    // delete its own copies later.
    virtual bool Copy(const std::wstring& from, const std::wstring& to) = 0;
    // Copy, but fails when anything has the target's name: it never replaces
    // a file.
    virtual bool CopyToNew(const std::wstring& from, const std::wstring& to) = 0;
    virtual bool Delete(const std::wstring& path) = 0;
    virtual bool IsReadOnly(const std::wstring& path) = 0;
    virtual bool ClearReadOnly(const std::wstring& path) = 0;
    // True when both files can be read and hold the same bytes (sizes are
    // compared first). False with LastFailure None when they differ, with the
    // reason when one could not be read.
    virtual bool SameContents(const std::wstring& first, const std::wstring& second) = 0;
    // Why the latest Rename, Copy, CopyToNew, Delete, ClearReadOnly or
    // SameContents failed; None after one that succeeded.
    virtual FileFailure LastFailure() = 0;
};

class Win32FileSystem : public FileSystem {
public:
    bool FileExists(const std::wstring& path) override;
    bool Rename(const std::wstring& from, const std::wstring& to) override;
    bool Copy(const std::wstring& from, const std::wstring& to) override;
    bool CopyToNew(const std::wstring& from, const std::wstring& to) override;
    bool Delete(const std::wstring& path) override;
    bool IsReadOnly(const std::wstring& path) override;
    bool ClearReadOnly(const std::wstring& path) override;
    bool SameContents(const std::wstring& first, const std::wstring& second) override;
    FileFailure LastFailure() override { return lastFailure_; }

private:
    // Records the outcome of an operation that wrote to `target` (the new
    // name, the copy, the deleted file) and passes `done` on.
    bool Finish(bool done, const std::wstring& target);
    bool CopyTo(const std::wstring& from, const std::wstring& to, bool onlyNew);
    FileFailure lastFailure_ = FileFailure::None;
};

// The failure that a system error code stands for. `targetIsFolder` tells
// whether the name the operation wrote to is a folder: the system answers a
// folder in the way with "access denied" or "already exists".
FileFailure FileFailureOf(unsigned long error, bool targetIsFolder);
