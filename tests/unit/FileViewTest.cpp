// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "ArchiveTestUtil.h"
#include "platform/FileView.h"

namespace {

// Bytes that differ page by page, so that a page mapped in the wrong place
// shows.
std::string Pattern(size_t size) {
    std::string bytes(size, 0);
    for (size_t i = 0; i < size; ++i) bytes[i] = (char)((i * 131 + i / 4096) & 0xFF);
    return bytes;
}

TEST(FileViewTest, ShowsTheFileAndSurvivesLettingPagesGo) {
    // Not a whole number of pages: the last one is partly beyond the end.
    const std::string bytes = Pattern(5 * 4096 + 123);
    // A folder of its own, gone afterwards: nothing is left where the test
    // was started.
    const std::filesystem::path dir = "fileview-scratch";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string path = SaveBytes((dir / "fileview.bin").string(), bytes);
    FileReader reader;
    FileReaderInit(&reader);
    ASSERT_TRUE(FileOpenRead(&reader, path.c_str()));
    FileView view;
    FileViewInit(&view);
    ASSERT_TRUE(FileViewOpen(&view, &reader, bytes.size()));
    ASSERT_NE(view.data, nullptr);
    EXPECT_EQ(view.size, bytes.size());
    EXPECT_EQ(memcmp(view.data, bytes.data(), bytes.size()), 0);
    // Ranges with and without whole pages inside, the one up to the end, one
    // reaching past it: the bytes read afterwards are still the file's.
    const std::pair<uint64_t, uint64_t> kDrops[] = {
        {100, 50}, {1000, 3 * 4096}, {4096, 4096}, {3 * 4096 + 7, bytes.size()}, {0, bytes.size()}};
    for (auto [offset, length] : kDrops) {
        FileViewDrop(&view, offset, length);
        EXPECT_EQ(memcmp(view.data, bytes.data(), bytes.size()), 0) << offset << "+" << length;
    }
    FileViewClose(&view);
    EXPECT_EQ(view.data, nullptr);
    // Nothing to map: the caller reads by position.
    EXPECT_FALSE(FileViewOpen(&view, &reader, 0));
    EXPECT_EQ(view.data, nullptr);
    FileClose(&reader);
    FileViewClose(&view);  // closing a view that is not open does nothing
    std::filesystem::remove_all(dir);
}

}  // namespace
