// SPDX-License-Identifier: GPL-2.0-or-later
// Hostile neighbours and hostile archives against the index cache: links
// planted in or at the cache folder, folders others can write to, no home
// folder, and archives whose table claims far more name bytes than the file
// holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "ArchiveTestUtil.h"
#include "archive/ArchiveFile.h"
#include "archive/IndexCache.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace fs = std::filesystem;

namespace {


CpkBuilder Small() {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t a = CpkAddFolder(&b, "a");
    CpkAddFile(&b, "x.txt", a, std::string(300, 'x'));
    return b;
}

// A version-3 archive of `records` stored files that all name themselves by
// one block of `nameLength` bytes: a few hundred bytes of table that claim
// records x nameLength bytes of names.
std::string SharedNameArchive(uint32_t records, uint32_t nameLength) {
    std::string image(128 + static_cast<size_t>(records) * 28, '\0');
    const char magic[4] = {0x52, 0x53, 0x54, 0x1A};
    memcpy(&image[0], magic, 4);
    CpkPatchU32(&image, 0x08, 128);
    CpkPatchU32(&image, 0x0C, 0x000E0080);
    CpkPatchU32(&image, 0x14, records);
    uint32_t block = static_cast<uint32_t>(image.size());
    for (uint32_t i = 0; i < records; ++i) {
        size_t r = 128 + static_cast<size_t>(i) * 28;
        CpkPatchU32(&image, r + 0x00, i + 1);
        CpkPatchU32(&image, r + 0x04, 1u << 16);  // a stored file
        CpkPatchU32(&image, r + 0x0C, block);     // no data: the name block follows
        CpkPatchU32(&image, r + 0x18, nameLength + 56);
    }
    image += std::string(nameLength, 'n');
    image += std::string(56, '\0');
    return image;
}

uint64_t NameBytes(const ArchiveListing* l) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < l->nodeCount; ++i) total += strlen(l->nodes[i].name) + 1;
    return total;
}

TEST(HostileArchive, NamesCostNoMoreThanTheFileHolds) {
    const uint32_t records = 1000, nameLength = 65000;
    std::string bytes = SharedNameArchive(records, nameLength);
    SaveBytes("shared.cpk", bytes);
    ScopedListing l;
    ASSERT_TRUE(ParseArchive("shared.cpk", l.get()));
    ASSERT_EQ(records + 1, l->nodeCount);
    // The file pays for its own size in names: the first record gets the
    // name, the ones the budget cannot pay for are refused like an unreadable
    // name block.
    EXPECT_EQ(std::string(nameLength, 'n'), l->nodes[1].name);
    uint32_t refused = 0;
    for (uint32_t i = 1; i < l->nodeCount; ++i) {
        if (strcmp(l->nodes[i].name, "*") == 0) {
            ++refused;
            EXPECT_TRUE(l->nodes[i].flags & NODE_BAD_NAME) << i;
        }
    }
    EXPECT_GE(refused, records - bytes.size() / nameLength);
    EXPECT_LE(NameBytes(l.get()), bytes.size() + 2 * records + sizeof("shared.cpk"));
    // And so does the cache file written for it.
    std::string image = IndexCacheImage(l.get(), false, false);
    EXPECT_LE(image.size(), 4 * bytes.size());
}

// Names longer than the first small read, around its edge and up to the
// longest a name block holds, come back whole from both layouts that read
// name blocks through the table.
TEST(HostileArchive, LongNamesAreReadWhole) {
    const uint32_t lengths[] = {kNameFirstRead - 1, kNameFirstRead, kNameFirstRead + 1,
                                2 * kNameFirstRead, 2 * kNameFirstRead + 1, 5000, 65000};
    for (CpkVersion version : {CPK_VERSION3, CPK_VERSION4}) {
        CpkBuilder b;
        CpkBuilderInit(&b, version);
        std::vector<std::string> names;
        for (uint32_t length : lengths) {
            names.push_back(std::string(length - 4, static_cast<char>('a' + names.size())) + ".txt");
            uint32_t h = CpkAddFile(&b, names.back(), 0, "data", CPK_STORE);
            if (version == CPK_VERSION4) CpkGetEntry(&b, h)->placement = CPK_PLACE_TABLE;
        }
        std::string path = SaveArchive(version == CPK_VERSION3 ? "long3.cpk" : "long4.cpk", b);
        ScopedListing l;
        ASSERT_TRUE(ParseArchive(path, l.get()));
        for (const std::string& name : names) {
            EXPECT_NE(nullptr, FindNode(l.get(), name)) << version << " " << name.size();
        }
    }
}

// A cache file whose nodes all point into one long name costs that name once,
// not once per node.
TEST(HostileArchive, CacheNamesAreCopiedOnce) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    for (int i = 0; i < 50; ++i) CpkAddFile(&b, "f" + std::to_string(i), 0, "d", CPK_STORE);
    SaveArchive("many.cpk", b);
    ScopedListing parsed;
    ASSERT_TRUE(ParseArchive("many.cpk", parsed.get()));
    std::string image = IndexCacheImage(parsed.get(), false, false);
    // Every file node names itself by the root's name, at offset 0.
    for (uint32_t i = 1; i < parsed->nodeCount; ++i) CpkPatchU32(&image, kCacheHeaderSize + i * kCacheNodeSize + 4, 0);
    ScopedListing loaded;
    ASSERT_TRUE(IndexCacheLoadImage(reinterpret_cast<const unsigned char*>(image.data()), image.size(),
                                    loaded.get(), nullptr));
    for (uint32_t i = 1; i < loaded->nodeCount; ++i) {
        EXPECT_EQ(loaded->nodes[0].name, loaded->nodes[i].name) << i;
    }
    EXPECT_STREQ("many.cpk", loaded->nodes[1].name);
    // Saved again, the shared name stays shared.
    std::string again = IndexCacheImage(loaded.get(), false, false);
    EXPECT_LE(again.size(), image.size());
    ScopedListing reloaded;
    ASSERT_TRUE(IndexCacheLoadImage(reinterpret_cast<const unsigned char*>(again.data()), again.size(),
                                    reloaded.get(), nullptr));
    EXPECT_STREQ("many.cpk", reloaded->nodes[50].name);
}

#if !defined(_WIN32)

int g_warnings = 0;
std::string g_lastWarning;
void CountWarning(const std::string& reason) {
    ++g_warnings;
    g_lastWarning = reason;
}

// Restores HOME and XDG_CACHE_HOME and the default cache folder afterwards.
struct SavedEnvironment {
    std::string home, xdg;
    bool hadHome, hadXdg;
    SavedEnvironment() {
        const char* h = getenv("HOME");
        const char* x = getenv("XDG_CACHE_HOME");
        hadHome = h != nullptr;
        hadXdg = x != nullptr;
        home = h ? h : "";
        xdg = x ? x : "";
    }
    ~SavedEnvironment() {
        if (hadHome) setenv("HOME", home.c_str(), 1); else unsetenv("HOME");
        if (hadXdg) setenv("XDG_CACHE_HOME", xdg.c_str(), 1); else unsetenv("XDG_CACHE_HOME");
        SetCacheFolderForTesting("");
        SetCacheWarning(nullptr);
    }
};

// The planted links name their targets relative to themselves, so each case's
// tree holds together wherever its scratch folder is.
struct CacheCase {
    const char* what;
    // Gets an empty scratch folder (absolute, no trailing slash) and the
    // archive's path; points the cache somewhere and plants what it plants.
    // Returns the cache folder to look into afterwards.
    std::function<std::string(const std::string& dir, const std::string& archive)> prepare;
    const char* problem;  // nullptr: the cache must be used
};

// The cache file's name for an archive, in a given folder.
std::string CacheNameIn(const std::string& folder, const std::string& archive) {
    FileReader r;
    FileReaderInit(&r);
    uint64_t time = 0, size = 0;
    EXPECT_TRUE(FileOpenRead(&r, archive.c_str()));
    FileGetWriteTime(&r, &time);
    FileGetSize(&r, &size);
    FileClose(&r);
    return PathJoin(folder, IndexCacheFileName(archive, time, static_cast<uint32_t>(size)));
}

std::string Private(const std::string& dir) {
    std::string folder = dir + "/cache";
    mkdir(folder.c_str(), 0700);
    SetCacheFolderForTesting(folder);
    return folder;
}

void Victim(const std::string& dir) {
    std::ofstream(dir + "/victim.txt") << "precious";
}

TEST(HostileCache, PlantedLinksAndLooseFoldersAreNeverWrittenThrough) {
    SavedEnvironment saved;
    const bool root = geteuid() == 0;
    CacheCase cases[] = {
        {"a link at the cache name",
         [](const std::string& dir, const std::string& archive) {
             std::string folder = Private(dir);
             Victim(dir);
             EXPECT_EQ(0, symlink("../victim.txt", CacheNameIn(folder, archive).c_str()));
             return folder;
         },
         nullptr},
        {"a dangling link at the cache name",
         [](const std::string& dir, const std::string& archive) {
             std::string folder = Private(dir);
             EXPECT_EQ(0, symlink("../created-through-link", CacheNameIn(folder, archive).c_str()));
             return folder;
         },
         nullptr},
        {"a link at the temporary name",
         [](const std::string& dir, const std::string& archive) {
             std::string folder = Private(dir);
             Victim(dir);
             char hex[9];
             FormatHex8(ProcessNumber(), hex);
             std::string temp = CacheNameIn(folder, archive) + ".new-" + hex;
             EXPECT_EQ(0, symlink("../victim.txt", temp.c_str()));
             return folder;
         },
         nullptr},
        {"a world-writable cache folder",
         [](const std::string& dir, const std::string&) {
             std::string folder = Private(dir);
             chmod(folder.c_str(), 0777);
             return folder;
         },
         "writable by other users"},
        {"a group-writable cache folder",
         [](const std::string& dir, const std::string&) {
             std::string folder = Private(dir);
             chmod(folder.c_str(), 0770);
             return folder;
         },
         "writable by other users"},
        {"a cache folder that is a link",
         [](const std::string& dir, const std::string&) {
             mkdir((dir + "/elsewhere").c_str(), 0700);
             EXPECT_EQ(0, symlink("elsewhere", (dir + "/cache").c_str()));
             SetCacheFolderForTesting(dir + "/cache");
             return dir + "/elsewhere";
         },
         "symbolic link"},
        {"a file in place of the cache folder",
         [](const std::string& dir, const std::string&) {
             std::ofstream(dir + "/cache") << "not a folder";
             SetCacheFolderForTesting(dir + "/cache");
             return std::string();
         },
         "not a folder"},
        {"a default folder that is a link (XDG_CACHE_HOME)",
         [](const std::string& dir, const std::string&) {
             mkdir((dir + "/xdg").c_str(), 0700);
             mkdir((dir + "/elsewhere").c_str(), 0700);
             EXPECT_EQ(0, symlink("../elsewhere", (dir + "/xdg/Varkel4").c_str()));
             setenv("XDG_CACHE_HOME", (dir + "/xdg").c_str(), 1);
             SetCacheFolderForTesting("");
             return dir + "/elsewhere";
         },
         "symbolic link"},
        {"no HOME and no XDG_CACHE_HOME",
         [](const std::string& dir, const std::string&) {
             unsetenv("HOME");
             unsetenv("XDG_CACHE_HOME");
             SetCacheFolderForTesting("");
             return std::string();
         },
         "no home folder"},
        {"a relative XDG_CACHE_HOME and no HOME",
         [](const std::string& dir, const std::string&) {
             unsetenv("HOME");
             setenv("XDG_CACHE_HOME", "relative", 1);
             SetCacheFolderForTesting("");
             return std::string();
         },
         "no home folder"},
        {"a fresh home: the folders are made, private",
         [](const std::string& dir, const std::string&) {
             unsetenv("XDG_CACHE_HOME");
             setenv("HOME", dir.c_str(), 1);
             SetCacheFolderForTesting("");
             return dir + "/.cache/Varkel4";
         },
         nullptr},
    };
    int index = 0;
    for (const CacheCase& c : cases) {
        std::string dir = (fs::current_path() / ("hostile-cache-" + std::to_string(index++))).string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string archive = SaveArchive(dir + "/a.cpk", Small());
        std::string folder = c.prepare(dir, archive);
        g_warnings = 0;
        g_lastWarning.clear();
        SetCacheWarning(CountWarning);

        ScopedListing first, second;
        OpenResult r1, r2;
        ASSERT_TRUE(OpenListing(first.get(), archive.c_str(), true, &r1)) << c.what;
        ASSERT_TRUE(OpenListing(second.get(), archive.c_str(), true, &r2)) << c.what;
        EXPECT_EQ(first->nodeCount, second->nodeCount) << c.what;

        if (fs::exists(dir + "/victim.txt")) {
            EXPECT_EQ("precious", ReadAll(dir + "/victim.txt")) << c.what;
        }
        EXPECT_FALSE(fs::exists(dir + "/created-through-link")) << c.what;
        if (!c.problem) {
            EXPECT_TRUE(r2.fromCache) << c.what;
            EXPECT_EQ(0, g_warnings) << c.what << ": " << g_lastWarning;
            std::string cacheFile = CacheNameIn(folder, archive);
            struct stat st;
            ASSERT_EQ(0, lstat(cacheFile.c_str(), &st)) << c.what;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what << ": the cache name holds the file, not a link";
            ASSERT_EQ(0, lstat(folder.c_str(), &st)) << c.what;
            EXPECT_EQ(0700u, st.st_mode & 0777) << c.what;
            for (const auto& item : fs::directory_iterator(folder)) {
                std::string name = item.path().filename().string();
                bool planted = item.is_symlink();
                EXPECT_TRUE(planted || item.path() == cacheFile) << c.what << ": left " << name;
            }
        } else {
            EXPECT_FALSE(r2.fromCache) << c.what;
            EXPECT_EQ(1, g_warnings) << c.what << ": said once, not per archive opened";
            EXPECT_NE(std::string::npos, g_lastWarning.find(c.problem)) << c.what << ": " << g_lastWarning;
            EXPECT_EQ("", CacheFolder()) << c.what;
            if (!folder.empty() && fs::is_directory(folder)) {
                EXPECT_TRUE(fs::is_empty(folder)) << c.what << ": nothing is written there";
            }
        }
        SetCacheWarning(nullptr);
        SetCacheFolderForTesting("");
    }

    // A folder of another user can only be made by root.
    if (root) {
        std::string dir = (fs::current_path() / "hostile-cache-owner").string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string archive = SaveArchive(dir + "/a.cpk", Small());
        std::string folder = Private(dir);
        ASSERT_EQ(0, chown(folder.c_str(), 4242, 4242));
        ScopedListing l;
        OpenResult r;
        ASSERT_TRUE(OpenListing(l.get(), archive.c_str(), true, &r));
        EXPECT_NE(std::string::npos, CacheFolderProblem().find("another user")) << CacheFolderProblem();
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

#endif  // !_WIN32

}  // namespace
