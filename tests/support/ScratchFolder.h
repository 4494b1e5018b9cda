// SPDX-License-Identifier: GPL-2.0-or-later
// Every test runs in a fresh scratch folder of its own: a GoogleTest listener
// makes one in the system's temp folder before each test, makes it the
// working folder, and after the test goes back and removes it. Tests that
// write relative names therefore never touch the folder the program was
// started from, and never see what another test left.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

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

class Listener : public testing::EmptyTestEventListener {
public:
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
    }
    void OnTestEnd(const testing::TestInfo&) override {
        std::error_code ec;
        if (!home_.empty()) std::filesystem::current_path(home_, ec);
        if (!dir_.empty()) RemoveFolder(dir_);
        dir_.clear();
    }

private:
    std::filesystem::path home_, dir_;
};

// Call after InitGoogleTest, in any main of a test program.
inline void Install() {
    testing::UnitTest::GetInstance()->listeners().Append(new Listener);
}

}  // namespace scratch
