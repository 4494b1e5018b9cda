// SPDX-License-Identifier: GPL-2.0-or-later
// Every test runs in a fresh scratch folder of its own: a GoogleTest listener
// makes one in the system's temp folder before each test, makes it the
// working folder, and after the test goes back and removes it. Tests that
// write relative names therefore never touch the folder the program was
// started from, and never see what another test left. The default cache and
// temp folders are moved for the test too, into a second folder that goes
// with the first.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace scratch {

// Makes a new, empty folder below the system's temp folder; empty on failure.
inline std::filesystem::path MakeFolder(const std::string& hint) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) return {};
    std::random_device device;
    std::mt19937_64 random(((uint64_t)device() << 32) ^ device());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%016llx", (unsigned long long)random());
        fs::path dir = base / ("varkel-test-" + hint + "-" + suffix);
        if (fs::create_directory(dir, ec)) return dir;
    }
    return {};
}

// Removes a folder and everything in it, read-only files included; never
// follows a link out of it.
inline void RemoveFolder(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        if (!it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir, ec);
}

// Sets an environment variable, or removes it for a null value.
inline void SetVariable(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value ? value : "");
    SetEnvironmentVariableA(name, value);
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// The variables that choose where the program's default cache and temporary
// files go: each test gets a folder of its own for them, beside its scratch
// folder (so the scratch folder holds only what the test makes there).
#if defined(_WIN32)
constexpr const char* kPlaceVariables[] = {"TMP", "TEMP"};
#else
constexpr const char* kPlaceVariables[] = {"XDG_CACHE_HOME"};
#endif

class Listener : public testing::EmptyTestEventListener {
public:
    // `moved` runs after the variables changed, at the start and at the end
    // of each test (a program that remembers where its cache is forgets it).
    explicit Listener(void (*moved)()) : moved_(moved) {}

    void OnTestStart(const testing::TestInfo& info) override {
        std::error_code ec;
        home_ = std::filesystem::current_path(ec);
        std::string hint = info.name();
        for (char& c : hint)
            if (!std::isalnum((unsigned char)c)) c = '_';
        if (hint.size() > 40) hint.resize(40);
        dir_ = MakeFolder(hint);
        if (dir_.empty()) {
            ADD_FAILURE() << "could not make a scratch folder for the test";
            return;
        }
        std::filesystem::current_path(dir_, ec);
        if (ec) ADD_FAILURE() << "could not enter the scratch folder " << dir_.u8string();
        places_ = dir_;
        places_ += "-places";
        if (!std::filesystem::create_directory(places_, ec)) {
            ADD_FAILURE() << "could not make " << places_.u8string();
            places_.clear();
            return;
        }
        for (size_t i = 0; i < std::size(kPlaceVariables); ++i) {
            const char* old = std::getenv(kPlaceVariables[i]);
            saved_[i] = {old != nullptr, old ? old : ""};
            SetVariable(kPlaceVariables[i], places_.string().c_str());
        }
        if (moved_) moved_();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        std::error_code ec;
        if (!home_.empty()) std::filesystem::current_path(home_, ec);
        if (!places_.empty()) {
            for (size_t i = 0; i < std::size(kPlaceVariables); ++i)
                SetVariable(kPlaceVariables[i], saved_[i].first ? saved_[i].second.c_str() : nullptr);
            if (moved_) moved_();
            RemoveFolder(places_);
        }
        if (!dir_.empty()) RemoveFolder(dir_);
        dir_.clear();
        places_.clear();
    }

private:
    void (*moved_)();
    std::filesystem::path home_, dir_, places_;
    std::pair<bool, std::string> saved_[std::size(kPlaceVariables)];
};

// Call after InitGoogleTest, in any main of a test program. `moved`: see
// Listener.
inline void Install(void (*moved)() = nullptr) {
    testing::UnitTest::GetInstance()->listeners().Append(new Listener(moved));
}

// One scratch folder for a whole run, for programs whose tests share what
// earlier tests made (a window kept from test to test, an archive written
// once): made and entered here, left and removed when this goes out of scope.
class RunFolder {
public:
    explicit RunFolder(const std::string& hint) {
        std::error_code ec;
        home_ = std::filesystem::current_path(ec);
        dir_ = MakeFolder(hint);
        if (!dir_.empty()) std::filesystem::current_path(dir_, ec);
        entered_ = !dir_.empty() && !ec;
    }
    ~RunFolder() {
        std::error_code ec;
        if (!home_.empty()) std::filesystem::current_path(home_, ec);
        if (!dir_.empty()) RemoveFolder(dir_);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    bool Entered() const { return entered_; }

private:
    std::filesystem::path home_, dir_;
    bool entered_ = false;
};

}  // namespace scratch
