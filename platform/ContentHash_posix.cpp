// SPDX-License-Identifier: GPL-2.0-or-later
#include <nettle/sha2.h>

#include <new>

#include "platform/ContentHash.h"

struct ContentHasher::State {
    sha256_ctx context;
    // Guards against adding to or finishing a context that Start has not initialised.
    bool started = false;
};

// nothrow: a failed allocation leaves state_ null, and every method then does nothing or returns
// false.
ContentHasher::ContentHasher() : state_(new (std::nothrow) State) {}

ContentHasher::~ContentHasher() { delete state_; }

bool ContentHasher::Start() {
    if (!state_) return false;
    sha256_init(&state_->context);
    state_->started = true;
    return true;
}

void ContentHasher::Add(const void* data, size_t length) {
    if (!state_ || !state_->started) return;
    sha256_update(&state_->context, length, (const uint8_t*)data);
}

bool ContentHasher::Finish(unsigned char digest[kContentHashSize]) {
    if (!state_ || !state_->started) return false;
    sha256_digest(&state_->context, kContentHashSize, digest);
    // Cleared so that Add and Finish do nothing until the next Start.
    state_->started = false;
    return true;
}
