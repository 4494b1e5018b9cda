// SPDX-License-Identifier: GPL-2.0-or-later
// Stand-ins for the form, the screen and the runtime, a file system that can
// be told to refuse one step, and a scratch game folder on the real disk.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "launcher/FileSystem.h"
#include "launcher/FormHost.h"
#include "launcher/Runtime.h"
#include "launcher/Screen.h"

// One log shared by the fakes, so that tests can check the order of what the
// player would see and what the launcher starts.
using EventLog = std::vector<std::wstring>;

class FakeForm : public FormHost {
public:
    explicit FakeForm(EventLog& log) : log_(log) {
        for (bool& on : enabled) on = true;
    }

    void SetEnabled(FormControl control, bool on) override {
        Note(Name(control) + (on ? L" enabled" : L" disabled"));
        enabled[Index(control)] = on;
    }
    void SetCaption(FormControl control, const std::wstring& text) override {
        Note(Name(control) + L" caption " + text);
        captions[Index(control)] = text;
    }
    void SetFormCaption(const std::wstring& text) override {
        Note(L"Form1 caption " + text);
        formCaption = text;
    }
    int Value(FormControl control) override { return values[Index(control)]; }
    void SetValue(FormControl control, int value) override {
        Note(Name(control) + L"=" + std::to_wstring(value));
        values[Index(control)] = value;
    }
    void SetTimerEnabled(FormTimer timer, bool on) override {
        static const wchar_t* const kTimerNames[] = {L"Timer1", L"Timer2", L"GamePause"};
        Note(std::wstring(kTimerNames[static_cast<int>(timer)]) + (on ? L" on" : L" off"));
        timers[static_cast<int>(timer)] = on;
    }
    void ShowMessage(const std::wstring& text) override {
        Note(L"message " + text);
        messages.push_back(text);
        if (whileMessageOpen) whileMessageOpen(text);
    }
    std::wstring ShowOpen(const std::wstring& fileName, const std::wstring& filter) override {
        Note(L"open [" + fileName + L"] " + filter);
        return pickedFile;
    }
    void End() override {
        Note(L"end");
        ended = true;
    }

    bool TimerOn(FormTimer timer) const { return timers[static_cast<int>(timer)]; }
    bool Enabled(FormControl control) const { return enabled[Index(control)]; }

    bool enabled[kFormControlCount];
    std::wstring captions[kFormControlCount];
    int values[kFormControlCount] = {};
    bool timers[kFormTimerCount] = {};
    std::wstring formCaption;
    std::vector<std::wstring> messages;
    std::wstring pickedFile;  // what the open-file dialog answers; empty = cancelled
    // Runs while a message box is open, as timer ticks may.
    std::function<void(const std::wstring&)> whileMessageOpen;
    bool ended = false;
    // Set when anything happens after the program has ended.
    bool actedAfterEnd = false;

private:
    static int Index(FormControl control) { return static_cast<int>(control); }
    static std::wstring Name(FormControl control) {
        static const wchar_t* const kNames[] = {L"Command1", L"Check1", L"Command2", L"Command3",
                                                L"Label1",   L"Check3", L"Label2",   L"Command4"};
        return kNames[Index(control)];
    }
    void Note(const std::wstring& event) {
        if (ended) actedAfterEnd = true;
        log_.push_back(event);
    }
    EventLog& log_;
};

class FakeScreen : public Screen {
public:
    explicit FakeScreen(EventLog& log) : log_(log) {}

    int ColourDepth() override { return depth; }
    int RefreshRate() override { return refreshRate; }
    long ChangeMode(const DEVMODEW& mode, DWORD flags) override {
        log_.push_back(L"change mode");
        modes.push_back(mode);
        modeFlags.push_back(flags);
        return modeResult;
    }
    bool TopLevelWindowExists(const std::wstring& className, const std::wstring& title) override {
        for (const auto& window : windows) {
            if (window.first == className && window.second == title) return true;
        }
        return false;
    }

    int depth = 32;
    int refreshRate = 75;
    long modeResult = DISP_CHANGE_SUCCESSFUL;  // what the system answers a mode change
    std::vector<DEVMODEW> modes;
    std::vector<DWORD> modeFlags;
    std::vector<std::pair<std::wstring, std::wstring>> windows;  // class, title

private:
    EventLog& log_;
};

struct StartedProgram {
    std::wstring program;
    std::wstring commandLine;
    StartWindow window;
};

struct ShellRequest {
    std::wstring file;
    std::wstring parameters;
    std::wstring folder;
};

// Starting a program succeeds when its file is there, as CreateProcess would.
class FakeRuntime : public Runtime {
public:
    FakeRuntime(EventLog& log, FileSystem& files) : log_(log), files_(files) {}

    std::wstring AppPath() override { return appPath; }
    bool StartProgram(const std::wstring& program, const std::wstring& commandLine,
                      StartWindow window) override {
        if (!files_.FileExists(program)) return false;
        log_.push_back(L"start " + commandLine);
        started.push_back({program, commandLine, window});
        return true;
    }
    void ShellOpen(const std::wstring& file, const std::wstring& parameters,
                   const std::wstring& folder) override {
        log_.push_back(L"shell open " + file);
        shellRequests.push_back({file, parameters, folder});
    }
    void Sleep(unsigned milliseconds) override {
        log_.push_back(L"sleep " + std::to_wstring(milliseconds));
        if (onSleep) onSleep(milliseconds);
    }
    void LimitWorkingSet(size_t minimumBytes, size_t maximumBytes) override {
        workingSet = {minimumBytes, maximumBytes};
    }

    std::wstring appPath;
    std::vector<StartedProgram> started;
    std::vector<ShellRequest> shellRequests;
    std::function<void(unsigned)> onSleep;
    std::pair<size_t, size_t> workingSet = {0, 0};

private:
    EventLog& log_;
    FileSystem& files_;
};

// The real file system, except for the steps it is told to refuse, each with
// the reason the system would give. A refused copy leaves a stub of the
// target behind, as an interrupted copy may.
class FaultyFileSystem : public FileSystem {
public:
    enum class Op { Rename, Copy, Delete };

    // Refuses the operation whose target (the new name, the copy's target,
    // the deleted file) ends with `targetSuffix`, the `occurrence`-th time.
    void Refuse(Op op, const std::wstring& targetSuffix, FileFailure cause = FileFailure::Other,
                int occurrence = 1) {
        faults_.push_back({op, targetSuffix, cause, occurrence, 0});
    }

    bool FileExists(const std::wstring& path) override { return real_.FileExists(path); }
    bool Rename(const std::wstring& from, const std::wstring& to) override {
        return !Refused(Op::Rename, to) && Pass(real_.Rename(from, to));
    }
    bool Copy(const std::wstring& from, const std::wstring& to) override {
        if (Refused(Op::Copy, to)) {
            HANDLE stub = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (stub != INVALID_HANDLE_VALUE) {
                DWORD written = 0;
                WriteFile(stub, "stub", 4, &written, nullptr);
                CloseHandle(stub);
            }
            return false;
        }
        return Pass(real_.Copy(from, to));
    }
    bool CopyToNew(const std::wstring& from, const std::wstring& to) override {
        return !Refused(Op::Copy, to) && Pass(real_.CopyToNew(from, to));
    }
    bool Delete(const std::wstring& path) override {
        return !Refused(Op::Delete, path) && Pass(real_.Delete(path));
    }
    bool IsReadOnly(const std::wstring& path) override { return real_.IsReadOnly(path); }
    bool ClearReadOnly(const std::wstring& path) override {
        return Pass(real_.ClearReadOnly(path));
    }
    bool SameContents(const std::wstring& first, const std::wstring& second) override {
        return Pass(real_.SameContents(first, second));
    }
    FileFailure LastFailure() override { return lastFailure_; }

private:
    struct Fault {
        Op op;
        std::wstring suffix;
        FileFailure cause;
        int occurrence;
        int seen;
    };
    bool Refused(Op op, const std::wstring& target) {
        for (Fault& fault : faults_) {
            if (fault.op != op || target.size() < fault.suffix.size()) continue;
            if (target.compare(target.size() - fault.suffix.size(), fault.suffix.size(),
                               fault.suffix) != 0) {
                continue;
            }
            if (++fault.seen == fault.occurrence) {
                lastFailure_ = fault.cause;
                return true;
            }
        }
        return false;
    }
    bool Pass(bool done) {
        lastFailure_ = real_.LastFailure();
        return done;
    }
    Win32FileSystem real_;
    std::vector<Fault> faults_;
    FileFailure lastFailure_ = FileFailure::None;
};

// Holds a file open without letting others delete or rename it, as a running
// game holds its archives.
class HeldOpen {
public:
    explicit HeldOpen(const std::wstring& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldOpen() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// A fresh folder under the temp folder, removed with everything in it at the
// end. Its name holds Chinese characters, as players' install folders may.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::wstring& leaf = L"仙剑奇侠传四");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& Path() const { return path_; }
    // Writes a file below the folder, creating the folders on its way.
    void Write(const std::wstring& relative, const std::string& bytes) const;
    void MakeFolder(const std::wstring& relative) const;
    // Every file below `relative` with its bytes, by path relative to it.
    std::map<std::wstring, std::string> Snapshot(const std::wstring& relative) const;
    // The read-only files below `relative`, by path relative to it.
    std::set<std::wstring> ReadOnlyFiles(const std::wstring& relative) const;
    // Gives each named file below `relative` the read-only attribute.
    void MakeReadOnly(const std::wstring& relative, const std::set<std::wstring>& names) const;

private:
    std::wstring root_;
    std::wstring path_;
};

// Bytes of a file, or "<missing>".
std::string ReadAll(const std::wstring& path);
