// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers for tests that write small archives and read them back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/ArchiveNode.h"
#include "archive/OpenArchive.h"
#include "tools/cpkwrite/CpkTestWriter.h"

// The whole contents of a file ("" when it cannot be read).
inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file and folder below `dir` as a UTF-8 path with "/" between the
// names, folders with a trailing "/", sorted; empty when `dir` is missing.
inline std::vector<std::string> FileTree(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    if (!std::filesystem::exists(dir)) return out;
    for (const auto& item : std::filesystem::recursive_directory_iterator(dir))
        out.push_back(item.path().lexically_relative(dir).generic_u8string() +
                      (item.is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

// What a CLI command printed and returned.
struct Outcome {
    int code;
    std::string out, err;
};

// Runs a command of varkel4-cli in-process with its output captured; args
// as they follow the command's name.
inline Outcome RunCli(int (*command)(int, char**), std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Outcome o;
    o.code = command((int)argv.size(), argv.data());
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

// A listing that frees itself.
struct ScopedListing {
    ArchiveListing listing;
    ScopedListing() { ListingInit(&listing); }
    ~ScopedListing() { ListingFree(&listing); }
    ArchiveListing* operator->() { return &listing; }
    ArchiveListing* get() { return &listing; }
};

// Builds the image and saves it in the test's working folder under `name`.
inline std::string SaveArchive(const std::string& name, const CpkBuilder& builder,
                               CpkImage* imageOut = nullptr) {
    CpkImage image;
    std::string error;
    EXPECT_TRUE(CpkBuildImage(&builder, &image, &error)) << error;
    EXPECT_TRUE(CpkSaveBytes(name.c_str(), image.bytes));
    if (imageOut) *imageOut = image;
    return name;
}

// An archive whose folder "loop" names itself as its parent, with f.txt in
// it (unreachable from the top) and top.txt at the top level.
inline std::string SaveSelfParentedArchive(const std::string& name) {
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t loop = CpkAddFolder(&b, "loop");
    CpkAddFile(&b, "f.txt", loop, "abc");
    CpkAddFile(&b, "top.txt", 0, "top");
    CpkOverrides(&b, loop)->id = 77;
    CpkOverrides(&b, loop)->parentId = 77;
    CpkOverrides(&b, 2)->parentId = 77;
    SaveArchive(name, b);
    CpkBuilderFree(&b);
    return name;
}

inline std::string SaveBytes(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(CpkSaveBytes(name.c_str(), bytes));
    return name;
}

// Parses without the cache.
inline int ParseArchive(const std::string& path, ArchiveListing* listing, OpenResult* result = nullptr) {
    OpenResult local;
    return OpenListing(listing, path.c_str(), false, result ? result : &local);
}

// The node at a "/"-separated path below the root; the root for "".
inline ArchiveNode* FindNode(ArchiveListing* listing, const std::string& path) {
    ArchiveNode* node = listing->nodes;
    size_t start = 0;
    while (node && start < path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        ArchiveNode* found = nullptr;
        for (ArchiveNode* c = node->firstFolder; c && !found; c = c->nextSibling) {
            if (part == c->name) found = c;
        }
        for (ArchiveNode* c = node->firstFile; c && !found; c = c->nextSibling) {
            if (part == c->name) found = c;
        }
        node = found;
        start = slash == std::string::npos ? path.size() : slash + 1;
    }
    return node;
}

// Child folders in list order, then files in list order, "/" after folders.
inline std::string ChildNames(const ArchiveNode* folder) {
    std::string out;
    for (ArchiveNode* c = folder->firstFolder; c; c = c->nextSibling) out += std::string(c->name) + "/ ";
    for (ArchiveNode* c = folder->firstFile; c; c = c->nextSibling) out += std::string(c->name) + " ";
    if (!out.empty()) out.pop_back();
    return out;
}

// A file the writer put into an archive, and the flags its node must carry.
struct ExpectedFile {
    const char* path;
    uint32_t handle;  // the writer's handle of the entry
    uint32_t flags;
};

// Each file node carries the writer's offset and sizes; a node without a
// recorded size holds kNoSize.
inline void ExpectFilesAsWritten(ArchiveListing* listing, const CpkImage& image,
                                 const std::vector<ExpectedFile>& files) {
    for (const ExpectedFile& e : files) {
        ArchiveNode* node = FindNode(listing, e.path);
        ASSERT_NE(nullptr, node) << e.path;
        const CpkRecord& r = image.records[e.handle - 1];
        EXPECT_EQ(e.flags, node->flags) << e.path;
        EXPECT_EQ(r.dataOffset, node->dataOffset) << e.path;
        EXPECT_EQ(r.packedSize, node->packedSize) << e.path;
        EXPECT_EQ(e.flags & NODE_NO_SIZE ? kNoSize : r.unpackedSize, node->size) << e.path;
        EXPECT_NE(nullptr, node->type) << e.path;
    }
}
