// File operations of the launcher on the game's folder.
#pragma once

#include <string>

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // True only for an ordinary file: folders, hidden files and system files
    // do not count.
    virtual bool FileExists(const std::wstring& path) = 0;
    // Fails when the target exists.
    virtual bool Rename(const std::wstring& from, const std::wstring& to) = 0;
    // Copies the whole file; the target is created or replaced.
    virtual bool Copy(const std::wstring& from, const std::wstring& to) = 0;
    virtual bool Delete(const std::wstring& path) = 0;
};

class Win32FileSystem : public FileSystem {
public:
    bool FileExists(const std::wstring& path) override;
    bool Rename(const std::wstring& from, const std::wstring& to) override;
    bool Copy(const std::wstring& from, const std::wstring& to) override;
    bool Delete(const std::wstring& path) override;
};
