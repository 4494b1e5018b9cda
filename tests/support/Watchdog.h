// SPDX-License-Identifier: GPL-2.0-or-later
// A watchdog for tests that could deadlock: threads stuck waiting for each
// other cannot be failed politely, so when the guarded part has not finished
// in time the watchdog names the test and ends the program at once, in
// seconds rather than at the test runner's timeout.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace scratch {

class Watchdog {
public:
    explicit Watchdog(int seconds) {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "a test";
        thread_ = std::thread([this, seconds, name] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) {
                std::fprintf(stderr, "%s: not finished after %d s, its threads wait for each other; "
                             "the test program ends here\n", name.c_str(), seconds);
                std::fflush(stderr);
                std::_Exit(3);
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace scratch
