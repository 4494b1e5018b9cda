// SPDX-License-Identifier: GPL-2.0-or-later
// The counts of a running job that its progress window shows.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// What the progress window shows, written by the job's thread and read by
// the window's. Totals are set before the counts move; counts only grow.
class JobProgress {
public:
    std::atomic<uint64_t> totalItems{0};
    std::atomic<uint64_t> totalBytes{0};
    std::atomic<uint64_t> doneItems{0};
    std::atomic<uint64_t> doneBytes{0};

    // The item in hand (a file's path inside the archive), UTF-8.
    void SetCurrent(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = name;
    }
    std::string Current() {
        std::lock_guard<std::mutex> lock(mutex_);
        return current_;
    }

private:
    std::mutex mutex_;
    std::string current_;
};
