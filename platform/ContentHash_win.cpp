// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ContentHash.h"
#include "platform/Win32_win.h"
#include <bcrypt.h>

#include <new>

struct ContentHasher::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool failed = false;
};

ContentHasher::ContentHasher() : state_(new (std::nothrow) State) {
    // The provider is opened once per hasher and serves every stream; when it cannot be opened,
    // algorithm stays null and each Start returns false.
    if (state_ && BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM,
                                              nullptr, 0) != 0)
        state_->algorithm = nullptr;
}

ContentHasher::~ContentHasher() {
    if (!state_) return;
    if (state_->hash) BCryptDestroyHash(state_->hash);
    if (state_->algorithm) BCryptCloseAlgorithmProvider(state_->algorithm, 0);
    delete state_;
}

bool ContentHasher::Start() {
    if (!state_ || !state_->algorithm) return false;
    // A stream that was started but never finished is dropped before the new one begins.
    if (state_->hash) BCryptDestroyHash(state_->hash);
    state_->hash = nullptr;
    state_->failed = false;
    return BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0) == 0;
}

void ContentHasher::Add(const void* data, size_t length) {
    if (!state_ || !state_->hash) return;
    const unsigned char* p = (const unsigned char*)data;
    while (length > 0 && !state_->failed) {
        // BCryptHashData takes a ULONG length, so larger buffers go in pieces of 1 GiB.
        ULONG chunk = length > 0x40000000 ? 0x40000000 : (ULONG)length;
        // A failure is kept until Finish, which then reports false; the rest of the data is
        // skipped.
        if (BCryptHashData(state_->hash, (PUCHAR)p, chunk, 0) != 0) state_->failed = true;
        p += chunk;
        length -= chunk;
    }
}

bool ContentHasher::Finish(unsigned char digest[kContentHashSize]) {
    if (!state_ || !state_->hash) return false;
    bool ok = !state_->failed &&
              BCryptFinishHash(state_->hash, digest, (ULONG)kContentHashSize, 0) == 0;
    // The hash object goes whether or not finishing worked, so Add does nothing until the next
    // Start.
    BCryptDestroyHash(state_->hash);
    state_->hash = nullptr;
    return ok;
}
