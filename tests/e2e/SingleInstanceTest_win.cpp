// SPDX-License-Identifier: GPL-2.0-or-later
// The single-instance start: another instance that holds the mutex but shows
// no window is one that is ending; a browser started meanwhile waits for the
// mutex and becomes the instance instead of ending without a window.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "browser/app/BrowserApp.h"
#include "browser/base/WideText.h"

namespace {

TEST(SingleInstance, AStartWhileTheLastInstanceEndsBecomesTheInstance) {
    // No window of the browser's class may exist in this session.
    ASSERT_EQ(FindWindowW(Utf8ToWide(kMainClassName).c_str(), nullptr), nullptr);
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    // The ending instance: it holds the mutex a little longer, then lets go.
    std::thread ending([&] {
        HANDLE mutex = CreateMutexW(nullptr, TRUE, Utf8ToWide(kMutexName).c_str());
        holding = mutex != nullptr;
        while (!release) Sleep(10);
        Sleep(300);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    });
    while (!holding) Sleep(10);
    static BrowserApp app;
    app.commandLine = "";
    release = true;
    HANDLE mine = EnsureSingleInstance(&app);
    ending.join();
    ASSERT_NE(mine, nullptr);
    // Now this one holds it: a later start finds it taken.
    HANDLE again = CreateMutexW(nullptr, FALSE, Utf8ToWide(kMutexName).c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(again);
    ReleaseMutex(mine);
    CloseHandle(mine);
}

}  // namespace
