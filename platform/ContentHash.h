// SPDX-License-Identifier: GPL-2.0-or-later
// SHA-256 of a stream of bytes, for telling whether two entries hold the
// same content: the system's implementation on Windows (CNG), nettle on
// POSIX. One hasher per thread; it can be used for many streams.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kContentHashSize = 32;

class ContentHasher {
public:
    ContentHasher();
    ~ContentHasher();
    ContentHasher(const ContentHasher&) = delete;
    ContentHasher& operator=(const ContentHasher&) = delete;

    // Begins a new stream. False when the system has no SHA-256 to give.
    bool Start();
    void Add(const void* data, size_t length);
    // The digest of what was added since Start. False on a failure of the
    // system (or without a successful Start).
    bool Finish(unsigned char digest[kContentHashSize]);

private:
    struct State;
    State* state_;
};
