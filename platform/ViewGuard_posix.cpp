// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ViewGuard.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// The guarded views: where each is mapped, and from which offset on its pages
// were found beyond the file's end (UINT64_MAX: none). Read by the signal
// handler, so only lock-free atomics.
struct GuardSlot {
    std::atomic<uintptr_t> start{0};
    std::atomic<uintptr_t> length{0};
    std::atomic<uint64_t> lostFrom{UINT64_MAX};
};
constexpr int kSlots = 16;
GuardSlot gSlots[kSlots];
struct sigaction gPrevious;
uintptr_t gPage = 4096;
std::mutex gMutex;  // for adding and removing

void PassOn(int signal, siginfo_t* info, void* context) {
    if (gPrevious.sa_flags & SA_SIGINFO) {
        gPrevious.sa_sigaction(signal, info, context);
    } else if (gPrevious.sa_handler == SIG_DFL || gPrevious.sa_handler == SIG_IGN) {
        // Returning re-runs the faulting access, which now ends the process
        // as it would have without us.
        struct sigaction fallback;
        memset(&fallback, 0, sizeof fallback);
        fallback.sa_handler = SIG_DFL;
        sigaction(SIGBUS, &fallback, nullptr);
    } else {
        gPrevious.sa_handler(signal);
    }
}

// A page of a guarded view lies beyond the file's end: everything from that
// page to the view's end becomes zeros (anonymous pages in place of the
// file's), the slot remembers from where, and the access is run again.
void OnBusError(int signal, siginfo_t* info, void* context) {
    uintptr_t address = (uintptr_t)info->si_addr;
    for (GuardSlot& slot : gSlots) {
        uintptr_t start = slot.start.load();
        uintptr_t length = slot.length.load();
        if (!start || address < start || address - start >= length) continue;
        uintptr_t page = address & ~(gPage - 1);
        uintptr_t end = (start + length + gPage - 1) & ~(gPage - 1);
        void* zeros = mmap((void*)page, end - page, PROT_READ,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED) break;
        uint64_t offset = page > start ? page - start : 0;
        uint64_t seen = slot.lostFrom.load();
        while (offset < seen && !slot.lostFrom.compare_exchange_weak(seen, offset)) {
        }
        return;
    }
    PassOn(signal, info, context);
}

void Install() {
    gPage = (uintptr_t)sysconf(_SC_PAGESIZE);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &gPrevious);
}

GuardSlot* SlotOf(const FileView* view) {
    for (GuardSlot& slot : gSlots)
        if (slot.start.load() == (uintptr_t)view->data) return &slot;
    return nullptr;
}

}  // namespace

int ViewGuardAdd(const FileView* view, FileReader* file) {
    (void)file;
    if (!view->data) return 0;
    static std::once_flag installed;
    std::call_once(installed, Install);
    std::lock_guard<std::mutex> lock(gMutex);
    for (GuardSlot& slot : gSlots) {
        if (slot.start.load() != 0) continue;
        slot.lostFrom.store(UINT64_MAX);
        slot.length.store((uintptr_t)view->size);
        slot.start.store((uintptr_t)view->data);
        return 1;
    }
    return 0;
}

void ViewGuardRemove(const FileView* view) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (GuardSlot* slot = view->data ? SlotOf(view) : nullptr) {
        slot->start.store(0);
        slot->length.store(0);
    }
}

int ViewGuardIntact(const FileView* view, FileReader* file, uint64_t offset, uint64_t length) {
    GuardSlot* slot = SlotOf(view);
    if (!slot) return 1;
    uint64_t end = offset + length;
    uint64_t nextPage = (end + gPage - 1) & ~(uint64_t)(gPage - 1);
    if (nextPage < view->size) {
        // Faults (and is replaced) when the file now ends before it.
        volatile unsigned char probe = view->data[nextPage];
        (void)probe;
    } else {
        struct stat st;
        if (fstat((int)file->handle, &st) == 0 && (uint64_t)st.st_size < end) return 0;
    }
    // A lost page right after the range may mean a new end inside its last
    // page: that counts as lost too.
    uint64_t lostFrom = slot->lostFrom.load();
    return lostFrom == UINT64_MAX || lostFrom > nextPage;
}
