// SPDX-License-Identifier: GPL-2.0-or-later
// Names on Windows systems whose code page has two-byte characters ending in
// 0x5C (Japanese 932: 表 95 5C, ソ 83 5C; Traditional Chinese 950: 許 B3 5C,
// 功 A5 5C; Simplified Chinese 936: 乗 81 5C), run once per system code page;
// and the CLI writing Chinese names on any system code page through the
// wide-character API.
//
// Each run is started in a locale that gives Wine one system code page, and
// is told which (VARKEL_EXPECT_CODE_PAGE, see CMakeLists.txt): a run that
// gets another one, because the locale is not installed, fails instead of
// passing over the double-byte tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "archive/IndexCache.h"
#include "archive/OpenArchive.h"
#include "cli/Commands.h"
#include "extract/SafeName.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "platform/Win32_win.h"
#include "tools/cpkwrite/CpkTestWriter.h"

namespace {

// A character with trail byte 0x5C, and an entry name made of such
// characters, in the system's code page; empty where it has none.
struct SystemNames {
    std::string character, entry;
};

SystemNames NamesOfThisSystem() {
    switch (GetACP()) {
        case kCodePageShiftJis:
            return {"\x95\x5c", "\x83\x5c\x83\x74\x83\x67.txt"};  // 表, ソフト.txt
        case kCodePageBig5:
            return {"\xb3\x5c", "\xb3\x5c\xa5\x5c.txt"};  // 許, 許功.txt
        case kCodePageGbk:
            return {"\x81\x5c", "\x81\x5c\x81\x5c.txt"};  // 乗, 乗乗.txt
        default:
            return {};
    }
}

std::string Cwd() {
    char cwd[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(MAX_PATH, cwd);
    return std::string(cwd, n);
}

std::wstring WideCwd() {
    wchar_t cwd[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd);
    return std::wstring(cwd, n);
}

// The first 64 KiB of a file; "<missing>" when it cannot be opened.
std::string ReadAllW(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string data(1 << 16, '\0');
    DWORD got = 0;
    ReadFile(h, &data[0], (DWORD)data.size(), &got, nullptr);
    CloseHandle(h);
    data.resize(got);
    return data;
}

// The same for a path in the system's code page.
std::string ReadAllA(const std::string& path) {
    std::wstring wide(MAX_PATH, L'\0');
    int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], MAX_PATH);
    if (n <= 0) return "<missing>";
    wide.resize((size_t)n - 1);
    return ReadAllW(wide);
}

int RunInProcess(int (*command)(int, char**), std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int code = command((int)argv.size(), argv.data());
    std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    if (code != 0) ADD_FAILURE() << err;
    return code;
}

// Runs varkel4-cli.exe with a wide command line; its stdout goes to a file.
int RunCli(const std::wstring& arguments, const std::wstring& outputFile) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return -1;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = out;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring exe;
    for (const char* p = VARKEL_CLI_EXE; *p; ++p) exe += (wchar_t)(unsigned char)*p;
    std::wstring line = L"\"" + exe + L"\" " + arguments;
    PROCESS_INFORMATION pi = {};
    // Under a loaded Wine a start now and then fails for no reason of ours;
    // a real fault fails every try.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt) Sleep(500);
        started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                 &si, &pi);
    }
    CloseHandle(out);
    if (!started) return -1;
    DWORD code = 0;
    if (WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 99);
        code = 99;
    } else {
        GetExitCodeProcess(pi.hProcess, &code);
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return (int)code;
}

// The double-byte tests need a character of the system's code page; the run
// for a Western code page leaves them out by its filter.
SystemNames DoubleByteNames() {
    SystemNames names = NamesOfThisSystem();
    if (names.character.empty())
        ADD_FAILURE() << "code page " << GetACP() << " has no double-byte characters: this test "
                      << "runs under a Japanese or Chinese locale";
    return names;
}

TEST(SystemCodePage, IsTheOneThisRunAskedFor) {
    const char* expected = getenv("VARKEL_EXPECT_CODE_PAGE");
    ASSERT_NE(nullptr, expected) << "started without VARKEL_EXPECT_CODE_PAGE (ctest sets it)";
    EXPECT_EQ(strtoul(expected, nullptr, 10), GetACP())
        << "Wine did not give the code page of this run's locale (LANG=" << getenv("LANG")
        << "): is the locale installed? tools/setup-machine.sh generates it";
}

TEST(DoubleByteCodePage, PathsNeverSplitACharacter) {
    SystemNames names = DoubleByteNames();
    if (names.character.empty()) return;
    const std::string c = names.character;
    EXPECT_EQ(NarrowCodePage(), GetACP());
    EXPECT_EQ(PathFileName("D:\\data\\" + c + ".cpk"), c + ".cpk");
    EXPECT_EQ(PathParent("D:\\" + c + "\\x"), "D:\\" + c);
    EXPECT_EQ(PathJoin("D:\\" + c, "x"), "D:\\" + c + "\\x");
    EXPECT_EQ(PathWithoutExtension("D:\\" + c + "\\a"), "D:\\" + c + "\\a");
    EXPECT_TRUE(IsSafePathComponent(names.entry.c_str()));
    // The table agrees with the system's own.
    for (unsigned byte = 0; byte < 256; ++byte)
        EXPECT_EQ(IsLeadByteIn(GetACP(), (unsigned char)byte),
                  IsDBCSLeadByteEx(GetACP(), (BYTE)byte) != 0)
            << byte;
}

// An archive in a folder named with such a character opens (its root, which
// the title shows, and its cache file carry the whole name) and extracts
// into a destination that ends in one.
TEST(DoubleByteCodePage, ArchiveAtADoubleBytePathOpensAndExtracts) {
    SystemNames names = DoubleByteNames();
    if (names.character.empty()) return;
    const std::string c = names.character;
    const std::string folder = Cwd() + "\\" + c;
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string archive = folder + "\\" + c + ".cpk";

    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t sub = CpkAddFolder(&b, c);
    CpkAddFile(&b, names.entry, sub, std::string(3000, 's'), CPK_COMPRESS);
    CpkAddFile(&b, names.entry, 0, "top", CPK_STORE);
    CpkImage image;
    std::string error;
    ASSERT_TRUE(CpkBuildImage(&b, &image, &error)) << error;
    CpkBuilderFree(&b);
    ASSERT_TRUE(CpkSaveBytes(archive.c_str(), image.bytes));

    // The cache folder's own name ends in the character too.
    const std::string cache = Cwd() + "\\cache" + c;
    CreateDirectoryA(cache.c_str(), nullptr);
    SetCacheFolderForTesting(cache);
    for (bool fromCache : {false, true}) {
        ArchiveListing listing;
        ListingInit(&listing);
        OpenResult result;
        ASSERT_TRUE(OpenListing(&listing, archive.c_str(), true, &result));
        EXPECT_EQ(result.fromCache, fromCache);
        EXPECT_EQ(std::string(listing.nodes[0].name), c + ".cpk");
        ListingFree(&listing);
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((cache + "\\*.tmp").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::string(found.cFileName).substr(0, c.size() + 1), c + "$");
    FindClose(search);
    SetCacheFolderForTesting("");

    // The CLI's raw names go to the system's ANSI functions, as the browser's.
    const std::string out = Cwd() + "\\out" + c;
    ASSERT_EQ(RunInProcess(CmdExtract, {"--no-cache", "--encoding", "raw", "-o", out, archive}), 0);
    EXPECT_EQ(ReadAllA(out + "\\" + c + "\\" + names.entry), std::string(3000, 's'));
    EXPECT_EQ(ReadAllA(out + "\\" + names.entry), "top");
    // A trailing separator after the character changes nothing.
    ASSERT_EQ(RunInProcess(CmdExtract, {"--no-cache", "--encoding", "raw", "-o", out + "\\",
                                        archive, c + "\\" + names.entry}),
              0);

    // The program itself with raw names: arguments and output in the
    // system's code page, as they stand.
    std::wstring wideArchive(MAX_PATH, L'\0');
    wideArchive.resize(
        MultiByteToWideChar(CP_ACP, 0, archive.c_str(), -1, &wideArchive[0], MAX_PATH) - 1);
    const std::wstring log = WideCwd() + L"\\raw.txt";
    ASSERT_EQ(RunCli(L"list --no-cache --encoding raw \"" + wideArchive + L"\"", log), 0);
    EXPECT_NE(ReadAllW(log).find(c + "/" + names.entry + "\t3000\t"), std::string::npos)
        << ReadAllW(log);
}

// Whatever the system's code page, the CLI decodes GBK names and writes
// them through the wide-character API; a file gets the listing in UTF-8.
TEST(AnyCodePage, CliWritesChineseNames) {
    std::string music = "\xd2\xf4\xc0\xd6";       // 音乐
    std::string battle = "\xd5\xbd\xb6\xb7.mp3";  // 战斗.mp3
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t sub = CpkAddFolder(&b, music);
    CpkAddFile(&b, battle, sub, "drums", CPK_STORE);
    CpkAddFile(&b, "\xbe\xe7\xc7\xe9.txt", 0, std::string(2000, 'j'), CPK_COMPRESS);  // 剧情.txt
    CpkImage image;
    std::string error;
    ASSERT_TRUE(CpkBuildImage(&b, &image, &error)) << error;
    CpkBuilderFree(&b);
    ASSERT_TRUE(CpkSaveBytes((Cwd() + "\\gbk.cpk").c_str(), image.bytes));

    const std::wstring cwd = WideCwd();
    const std::wstring archive = L"\"" + cwd + L"\\gbk.cpk\"";
    const std::wstring out = cwd + L"\\gbk out \u8868";  // ends in 表, a space inside
    const std::wstring log = cwd + L"\\cli.txt";
    ASSERT_EQ(RunCli(L"extract --no-cache --encoding gbk -o \"" + out + L"\" " + archive, log), 0)
        << ReadAllW(log);
    EXPECT_EQ(ReadAllW(out + L"\\\u97f3\u4e50\\\u6218\u6597.mp3"), "drums");
    EXPECT_EQ(ReadAllW(out + L"\\\u5267\u60c5.txt"), std::string(2000, 'j'));

    ASSERT_EQ(RunCli(L"list --no-cache --encoding gbk " + archive, log), 0);
    std::string listing = ReadAllW(log);
    EXPECT_NE(listing.find("\xe9\x9f\xb3\xe4\xb9\x90/\xe6\x88\x98\xe6\x96\x97.mp3\t5"),
              std::string::npos)
        << listing;

    // A PATH typed as it reads, on the wide command line.
    ASSERT_EQ(
        RunCli(L"cat --no-cache --encoding gbk " + archive + L" \u97f3\u4e50\\\u6218\u6597.mp3",
               log),
        0);
    EXPECT_EQ(ReadAllW(log), "drums");
    EXPECT_EQ(RunCli(L"cat --no-cache --encoding gbk " + archive + L" \u97f3\u4e50", log), 2);
}

// Without --encoding the CLI chooses each archive's code page from its
// names, and the same one on a Japanese, a Traditional Chinese and a Western
// system.
TEST(AnyCodePage, CliChoosesTheSameCodePageEverywhere) {
    struct Case {
        const char* encoding;
        std::string folder, file;  // as stored
        const char* path;          // folder/file, decoded
    };
    const Case cases[] = {
        {"gbk", "\xd2\xf4\xc0\xd6", "\xd5\xbd\xb6\xb7.mp3", "音乐/战斗.mp3"},
        {"big5", "\xb3\x5c\xa5\x5c", "\xad\xb5\xbc\xd6.mp3", "許功/音樂.mp3"},
        {"shift-jis", "\x95\x5c", "\x83\x5c\x83\x74\x83\x67.txt", "表/ソフト.txt"},
    };
    const std::wstring cwd = WideCwd();
    const std::wstring log = cwd + L"\\auto.txt";
    for (const Case& c : cases) {
        CpkBuilder b;
        CpkBuilderInit(&b, CPK_VERSION3);
        uint32_t sub = CpkAddFolder(&b, c.folder);
        CpkAddFile(&b, c.file, sub, "data", CPK_STORE);
        CpkImage image;
        std::string error;
        ASSERT_TRUE(CpkBuildImage(&b, &image, &error)) << error;
        CpkBuilderFree(&b);
        std::string name = std::string(c.encoding) + ".cpk";
        ASSERT_TRUE(CpkSaveBytes((Cwd() + "\\" + name).c_str(), image.bytes));
        std::wstring archive = L"\"" + cwd + L"\\" + std::wstring(name.begin(), name.end()) + L"\"";
        ASSERT_EQ(RunCli(L"list --no-cache --json " + archive, log), 0) << ReadAllW(log);
        std::string listing = ReadAllW(log);
        EXPECT_NE(listing.find(std::string("\"path\": \"") + c.path + "\""), std::string::npos)
            << listing;
        EXPECT_NE(listing.find(std::string("\"encoding\": \"") + c.encoding + "\""),
                  std::string::npos)
            << listing;
    }
}

}  // namespace
