// SPDX-License-Identifier: GPL-2.0-or-later
// Program services of the launcher: its own folder, starting programs,
// sleeping and the working-set request.
#pragma once

#include <string>

enum class StartWindow { Hidden, NormalFocus };

class Runtime {
public:
    virtual ~Runtime() = default;
    // The folder of the launcher's executable, without a trailing backslash.
    virtual std::wstring AppPath() = 0;
    // Starts a program and does not wait for it. `program` names the file to
    // run; `commandLine` is what the program receives as its command line.
    virtual bool StartProgram(const std::wstring& program, const std::wstring& commandLine,
                              StartWindow window) = 0;
    // The shell's "open" verb, shown normally, no owner window; the result is
    // not reported.
    virtual void ShellOpen(const std::wstring& file, const std::wstring& parameters,
                           const std::wstring& workingFolder) = 0;
    virtual void Sleep(unsigned milliseconds) = 0;
    virtual void LimitWorkingSet(size_t minimumBytes, size_t maximumBytes) = 0;
};

class Win32Runtime : public Runtime {
public:
    std::wstring AppPath() override;
    bool StartProgram(const std::wstring& program, const std::wstring& commandLine,
                      StartWindow window) override;
    void ShellOpen(const std::wstring& file, const std::wstring& parameters,
                   const std::wstring& workingFolder) override;
    void Sleep(unsigned milliseconds) override;
    void LimitWorkingSet(size_t minimumBytes, size_t maximumBytes) override;
};

// The folder part of a file path, without a trailing backslash.
std::wstring FolderOfPath(const std::wstring& path);
