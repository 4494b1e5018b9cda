// SPDX-License-Identifier: GPL-2.0-or-later
#include "extract/ArchiveDiff.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "extract/ArchiveExtractor.h"
#include "extract/NodeRun.h"
#include "platform/ContentHash.h"

namespace {

using Digest = std::string;  // kContentHashSize bytes

// What one pass learns of one entry.
struct Learned {
    bool ok = false;
    Digest digest;
    // This stays kDecompressFailed unless a content pass learned the unpacked length. Packed
    // passes never set it, so SizeOf falls back to other sources.
    uint32_t size = kDecompressFailed;  // unpacked length learned
    ExtractError error = EXTRACT_OK;
    int systemError = 0;
    // The earlier node whose packed bytes this one overlaps; it is named in the failure line.
    const ArchiveNode* other = nullptr;  // with EXTRACT_SHARED_DATA
};

// Feeds an entry's bytes to a hasher.
class HashSink : public EntrySink {
public:
    explicit HashSink(ContentHasher* hasher) : hasher_(hasher) {}
    Start Begin(const ArchiveNode*, uint64_t) override {
        // A hasher that cannot start is reported as out of memory, and the entry fails without any
        // bytes being read.
        if (hasher_->Start()) return START_WRITE;
        Fail(EXTRACT_NO_MEMORY);
        return START_FAILED;
    }
    bool Write(const unsigned char* data, size_t length) override {
        hasher_->Add(data, length);
        return true;
    }
    bool Finish() override {
        unsigned char digest[kContentHashSize];
        if (!hasher_->Finish(digest)) return Fail(EXTRACT_NO_MEMORY);
        this->digest.assign((const char*)digest, kContentHashSize);
        return true;
    }
    // The hasher is finished and the digest discarded, so an aborted entry leaves nothing open in
    // the hasher for the next one.
    void Abort() override {
        unsigned char ignored[kContentHashSize];
        hasher_->Finish(ignored);
    }
    Digest digest;

private:
    ContentHasher* hasher_;
};

// Hashes entries of one archive: their packed bytes (read as if stored) or
// their unpacked content.
class HashRun : public NodeWork {
public:
    // Each worker gets a hasher of its own and each item its own result slot, so the workers never
    // write to the same object.
    HashRun(const std::vector<const ArchiveNode*>& nodes, bool packed, uint32_t workers)
        : nodes_(nodes), packed_(packed), results_(nodes.size()) {
        for (uint32_t w = 0; w < workers; ++w) hashers_.push_back(std::make_unique<ContentHasher>());
    }
    void Handle(uint32_t worker, EntryDecoder* decoder, uint32_t item) override {
        HashSink sink(hashers_[worker].get());
        // The node is copied so the flag can change. With NODE_STORED set, the decoder hands over
        // the packed bytes as they stand instead of unpacking them.
        ArchiveNode raw = *nodes_[item];
        if (packed_) raw.flags |= NODE_STORED;
        Learned& r = results_[item];
        r.ok = decoder->Decode(&raw, &sink);
        if (r.ok) {
            r.digest = sink.digest;
            if (!packed_) r.size = decoder->learnedSize;
        } else {
            // A stopped entry keeps EXTRACT_OK, so NoteFailures, which skips EXTRACT_OK, does not
            // list it as a failure.
            r.error = decoder->interrupted ? EXTRACT_OK : decoder->error;
            r.systemError = decoder->systemError;
        }
    }
    const std::vector<Learned>& Results() const { return results_; }

private:
    const std::vector<const ArchiveNode*>& nodes_;
    bool packed_;
    std::vector<Learned> results_;
    std::vector<std::unique_ptr<ContentHasher>> hashers_;
};

uint32_t Workers(const DiffOptions& options) {
    // Zero workers means the default count, and no request goes above kMaxWorkers.
    uint32_t w = options.workers ? options.workers : DefaultWorkerCount();
    return w > kMaxWorkers ? kMaxWorkers : w;
}

bool Interrupted(const DiffOptions& options) {
    return options.stop && options.stop->load(std::memory_order_relaxed);
}

// One pass over the entries of one archive; the results by node.
bool HashPass(const char* archive, std::vector<const ArchiveNode*> nodes, bool packed,
              const DiffOptions& options, std::unordered_map<const ArchiveNode*, Learned>* out,
              DiffReport* report, bool isNew) {
    if (nodes.empty()) return true;
    // After sorting, records with the same data sit next to each other, which the loop below
    // relies on.
    SortNodesByData(&nodes);
    // Records of the same data are read once; a file whose packed bytes
    // overlap an earlier one's otherwise is not read at all, so that records
    // pointed into one block cannot cost far more than the archive holds.
    std::vector<int64_t> shared = FindSharedData(nodes);
    std::vector<const ArchiveNode*> unique;
    std::vector<size_t> sourceOf(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        // A record with the same data as the one before it takes that record's source and is not
        // read again.
        if (i > 0 && DataOf(nodes[i]) == DataOf(nodes[i - 1])) {
            sourceOf[i] = sourceOf[i - 1];
            continue;
        }
        sourceOf[i] = SIZE_MAX;
        // Data that overlaps an earlier record's is refused with EXTRACT_SHARED_DATA, naming that
        // record, and is never read.
        if (shared[i] >= 0) {
            Learned refused;
            refused.error = EXTRACT_SHARED_DATA;
            refused.other = nodes[(size_t)shared[i]];
            (*out)[nodes[i]] = refused;
            sourceOf[i] = SIZE_MAX - 1;
            continue;
        }
        // The position in `unique`, i.e. the item number whose result this record takes.
        sourceOf[i] = unique.size();
        unique.push_back(nodes[i]);
    }
    NodeRunOptions run;
    run.workers = options.workers;
    run.progress = options.progress;
    run.wait = options.wait;
    run.context = options.context;
    run.stop = options.stop;
    HashRun work(unique, packed, Workers(options));
    // An archive that cannot be read at all ends the diff. The reason goes into the report, and
    // the side is marked unreadable.
    if (!RunNodes(archive, unique, run, &work, &report->why, &report->systemError)) {
        (isNew ? report->newUnreadable : report->oldUnreadable) = true;
        return false;
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (sourceOf[i] == SIZE_MAX - 1) continue;  // refused above
        if (sourceOf[i] == SIZE_MAX) {
            // A record of refused data is refused as well.
            (*out)[nodes[i]] = (*out)[nodes[i - 1]];
            continue;
        }
        (*out)[nodes[i]] = work.Results()[sourceOf[i]];
    }
    return true;
}

// One archive's side of the diff: its files by path, and what the packed and content passes
// learned of each node.
struct Side {
    const ArchiveListing* listing;
    const char* archive;
    std::map<std::string, std::vector<const ArchiveNode*>> byPath;
    std::unordered_map<const ArchiveNode*, Learned> packed, content;
};

// Node 0 is skipped and folders are left out. Several nodes may share one path; they are kept in
// node order.
void Index(Side* side) {
    const ArchiveListing* l = side->listing;
    for (uint32_t i = 1; l->nodes && i < l->nodeCount; ++i)
        if (!(l->nodes[i].flags & NODE_FOLDER))
            side->byPath[DiffPath(&l->nodes[i])].push_back(&l->nodes[i]);
}

// The kind and packed bytes of two entries agree.
bool SamePacked(Side& a, const ArchiveNode* x, Side& b, const ArchiveNode* y) {
    // A different storage kind or packed size settles the question without a hash. Equal digests
    // count only when both entries were hashed successfully.
    if (((x->flags ^ y->flags) & NODE_STORED) || x->packedSize != y->packedSize) return false;
    auto p = a.packed.find(x), q = b.packed.find(y);
    return p != a.packed.end() && q != b.packed.end() && p->second.ok && q->second.ok &&
           p->second.digest == q->second.digest;
}

bool SameContent(Side& a, const ArchiveNode* x, Side& b, const ArchiveNode* y) {
    auto p = a.content.find(x), q = b.content.find(y);
    return p != a.content.end() && q != b.content.end() && p->second.ok && q->second.ok &&
           p->second.digest == q->second.digest;
}

// The size shown is the stored bytes for a stored entry, then the recorded size, then the length a
// content pass learned. Failing all of these it is unknown.
uint64_t SizeOf(Side& side, const ArchiveNode* node) {
    if (node->flags & NODE_STORED) return node->packedSize;
    if (!(node->flags & NODE_NO_SIZE)) return node->size;
    auto found = side.content.find(node);
    if (found != side.content.end() && found->second.ok && found->second.size != kDecompressFailed)
        return found->second.size;
    return kDiffSizeUnknown;
}

// The packed key of an entry whose packed bytes were hashed.
std::string PackedKey(Side& side, const ArchiveNode* node) {
    auto found = side.packed.find(node);
    if (found == side.packed.end() || !found->second.ok) return std::string();
    // The kind letter and packed size go into the key, e.g. "s1024:" followed by the digest. A
    // stored and a compressed record with equal bytes therefore never match. An empty key means
    // the entry was not hashed and cannot match.
    return std::string(node->flags & NODE_STORED ? "s" : "c") + std::to_string(node->packedSize) +
           ":" + found->second.digest;
}

std::string ContentKey(Side& side, const ArchiveNode* node) {
    auto found = side.content.find(node);
    if (found == side.content.end() || !found->second.ok) return std::string();
    return found->second.digest;
}

// Failures from both passes are gathered, sorted by path and named once per path. Stopped entries
// are left out.
void NoteFailures(Side& side, bool isNew, DiffReport* report) {
    std::vector<std::pair<std::string, const Learned*>> failed;
    for (auto* table : {&side.packed, &side.content})
        for (auto& entry : *table)
            if (!entry.second.ok && entry.second.error != EXTRACT_OK)
                failed.emplace_back(DiffPath(entry.first), &entry.second);
    std::sort(failed.begin(), failed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // An entry that failed in both passes is named once.
    failed.erase(std::unique(failed.begin(), failed.end(),
                             [](const auto& a, const auto& b) { return a.first == b.first; }),
                 failed.end());
    for (auto& f : failed)
        report->failures.push_back(DiffFailure{isNew, f.first, f.second->error,
                                               f.second->systemError,
                                               f.second->other ? DiffPath(f.second->other)
                                                               : std::string()});
}

}  // namespace

std::string DiffPath(const ArchiveNode* node) { return NodePath(node, '/'); }

bool DiffArchives(const ArchiveListing* oldListing, const char* oldPath,
                  const ArchiveListing* newListing, const char* newPath,
                  const DiffOptions& options, DiffReport* report) {
    *report = DiffReport();
    Side o, n;
    o.listing = oldListing;
    o.archive = oldPath;
    n.listing = newListing;
    n.archive = newPath;
    Index(&o);
    Index(&n);

    // Entries of one path pair up in node order; what is left over on
    // either side is removed or added, unless it moved.
    std::vector<std::pair<const ArchiveNode*, const ArchiveNode*>> pairs;
    std::vector<const ArchiveNode*> removed, added;
    // Nodes of one path pair up by position. Three old nodes at "a" against one new node give one
    // pair and two removed entries.
    for (auto& entry : o.byPath) {
        auto other = n.byPath.find(entry.first);
        size_t common = other == n.byPath.end() ? 0 : std::min(entry.second.size(), other->second.size());
        for (size_t k = 0; k < entry.second.size(); ++k) {
            if (k < common)
                pairs.emplace_back(entry.second[k], other->second[k]);
            else
                removed.push_back(entry.second[k]);
        }
    }
    for (auto& entry : n.byPath) {
        auto other = o.byPath.find(entry.first);
        size_t common = other == o.byPath.end() ? 0 : other->second.size();
        // Only the new nodes beyond the old count of the same path are added.
        for (size_t k = common; k < entry.second.size(); ++k) added.push_back(entry.second[k]);
    }

    // Pass 1: packed bytes, where they can settle something.
    std::vector<const ArchiveNode*> oldPacked(removed), newPacked(added);
    // Every removed and added entry is hashed packed so moves can be found. A pair is hashed
    // packed only when kind and packed size agree, since only then can its packed hashes prove it
    // equal.
    for (auto& p : pairs) {
        if (((p.first->flags ^ p.second->flags) & NODE_STORED) ||
            p.first->packedSize != p.second->packedSize)
            continue;
        oldPacked.push_back(p.first);
        newPacked.push_back(p.second);
    }
    if (!HashPass(oldPath, oldPacked, true, options, &o.packed, report, false) ||
        !HashPass(newPath, newPacked, true, options, &n.packed, report, true))
        return false;

    // Moves by packed bytes.
    std::vector<DiffLine> lines;
    std::vector<bool> removedMoved(removed.size(), false), addedMoved(added.size(), false);
    auto matchMoves = [&](auto keyOf) {
        std::unordered_map<std::string, std::vector<size_t>> waiting;  // removed by key
        // Indices are pushed from the last to the first, so back() yields the earliest one. With
        // removed entries 2 and 5 sharing a key, the first matching added entry takes 2.
        for (size_t i = removed.size(); i-- > 0;) {
            if (removedMoved[i]) continue;
            std::string key = keyOf(o, removed[i]);
            if (!key.empty()) waiting[key].push_back(i);
        }
        for (size_t j = 0; j < added.size(); ++j) {
            if (addedMoved[j]) continue;
            std::string key = keyOf(n, added[j]);
            auto found = key.empty() ? waiting.end() : waiting.find(key);
            if (found == waiting.end() || found->second.empty()) continue;
            size_t i = found->second.back();
            found->second.pop_back();
            removedMoved[i] = addedMoved[j] = true;
            lines.push_back(DiffLine{DIFF_MOVED, DiffPath(removed[i]), DiffPath(added[j]),
                                     removed[i], added[j], 0, 0});
        }
    };
    matchMoves(PackedKey);

    // Pass 2: the unpacked content of what the packed bytes left open.
    std::vector<const ArchiveNode*> oldContent, newContent;
    std::vector<bool> pairSame(pairs.size(), false);
    for (size_t k = 0; k < pairs.size(); ++k) {
        pairSame[k] = SamePacked(o, pairs[k].first, n, pairs[k].second);
        // A pair whose packed bytes agree is settled and is not unpacked.
        if (pairSame[k]) continue;
        oldContent.push_back(pairs[k].first);
        newContent.push_back(pairs[k].second);
    }
    // Entries already matched as moves by packed bytes are not unpacked.
    for (size_t i = 0; i < removed.size(); ++i)
        if (!removedMoved[i]) oldContent.push_back(removed[i]);
    for (size_t j = 0; j < added.size(); ++j)
        if (!addedMoved[j]) newContent.push_back(added[j]);
    // The same node may stand in a pair and nowhere else: each is listed once.
    if (!HashPass(oldPath, oldContent, false, options, &o.content, report, false) ||
        !HashPass(newPath, newContent, false, options, &n.content, report, true))
        return false;
    matchMoves(ContentKey);

    for (size_t k = 0; k < pairs.size(); ++k) {
        const ArchiveNode* x = pairs[k].first;
        const ArchiveNode* y = pairs[k].second;
        // Pairs with equal packed bytes or equal content are left out of the lines.
        if (pairSame[k] || SameContent(o, x, n, y)) continue;
        // An entry that could not be read is reported as such, not as a
        // change.
        bool known = o.content.count(x) && o.content[x].ok && n.content.count(y) && n.content[y].ok;
        if (!known) continue;
        lines.push_back(DiffLine{DIFF_CHANGED, DiffPath(x), DiffPath(y), x, y, 0, 0});
    }
    // A node that failed in either pass is not readable. It appears only among the failures, never
    // as added or removed.
    auto readable = [](Side& side, const ArchiveNode* node) {
        auto p = side.packed.find(node);
        if (p != side.packed.end() && !p->second.ok) return false;
        auto c = side.content.find(node);
        return !(c != side.content.end() && !c->second.ok);
    };
    for (size_t i = 0; i < removed.size(); ++i)
        if (!removedMoved[i] && readable(o, removed[i]))
            lines.push_back(DiffLine{DIFF_REMOVED, DiffPath(removed[i]), std::string(), removed[i],
                                     nullptr, 0, 0});
    for (size_t j = 0; j < added.size(); ++j)
        if (!addedMoved[j] && readable(n, added[j]))
            lines.push_back(DiffLine{DIFF_ADDED, std::string(), DiffPath(added[j]), nullptr,
                                     added[j], 0, 0});
    for (DiffLine& line : lines) {
        // Sizes are filled only now, once the content pass has learned the lengths that were not
        // recorded.
        line.oldSize = line.oldNode ? SizeOf(o, line.oldNode) : kDiffSizeUnknown;
        line.newSize = line.newNode ? SizeOf(n, line.newNode) : kDiffSizeUnknown;
    }
    // Lines are ordered by the new path, or the old path for a removal, then by the kind of
    // change. The stable sort keeps the discovery order of equal keys.
    std::stable_sort(lines.begin(), lines.end(), [](const DiffLine& a, const DiffLine& b) {
        const std::string& x = a.newPath.empty() ? a.oldPath : a.newPath;
        const std::string& y = b.newPath.empty() ? b.oldPath : b.newPath;
        if (x != y) return x < y;
        return a.change < b.change;
    });
    report->lines = std::move(lines);
    NoteFailures(o, false, report);
    NoteFailures(n, true, report);
    // After a stop, entries that were not reached are neither failures nor changes. This flag
    // tells the caller the lines may be incomplete.
    report->interrupted = Interrupted(options);
    return true;
}
