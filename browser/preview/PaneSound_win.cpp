// SPDX-License-Identifier: GPL-2.0-or-later
// The preview pane's sound: WAV played from memory, MP3 through the media
// interface from a file in the browser's private temp folder.
#include "browser/preview/PaneState_win.h"

#include <mmsystem.h>

#include "browser/work/TempFiles.h"
#include "platform/WideNames_win.h"

namespace {

constexpr wchar_t kMciAlias[] = L"varkel4preview";

}  // namespace

void PaneStopSound(PreviewPane* pane) {
    // Every selection change comes here; the system's sound is asked only
    // when one of ours may be playing.
    if (!pane->playing) return;
    pane->playing = false;
    PlaySoundW(nullptr, nullptr, 0);
    if (pane->mciOpen) {
        mciSendStringW((std::wstring(L"close ") + kMciAlias).c_str(), nullptr, 0, nullptr);
        pane->mciOpen = false;
    }
}

void PanePlaySound(PreviewPane* pane) {
    PaneStopSound(pane);
    if (!pane->shown || pane->shown->sound.empty()) return;
    const MediaSound& sound = pane->shown->preview.sound;
    bool played = false;
    pane->playing = true;
    if (sound.kind == SOUND_WAV) {
        played = PlaySoundW(reinterpret_cast<LPCWSTR>(pane->shown->sound.data()), nullptr,
                            SND_MEMORY | SND_ASYNC | SND_NODEFAULT) != FALSE;
    } else {
        // The media interface plays MP3 from a file only: one in the
        // browser's private temp folder, removed with it.
        std::string folder = TempFilesRoot();
        if (!folder.empty() && CreateFolderPath(folder + "\\Preview")) {
            std::wstring path = NarrowToWide((folder + "\\Preview\\sound.mp3").c_str());
            HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_TEMPORARY, nullptr);
            DWORD written = 0;
            bool ok = file != INVALID_HANDLE_VALUE &&
                      WriteFile(file, pane->shown->sound.data(),
                                static_cast<DWORD>(pane->shown->sound.size()), &written, nullptr) &&
                      written == pane->shown->sound.size();
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
            std::wstring open = L"open \"" + path + L"\" type mpegvideo alias " + kMciAlias;
            if (ok && mciSendStringW(open.c_str(), nullptr, 0, nullptr) == 0) {
                pane->mciOpen = true;
                played = mciSendStringW((std::wstring(L"play ") + kMciAlias).c_str(), nullptr, 0,
                                        nullptr) == 0;
            }
        }
    }
    if (!played) {
        PaneStopSound(pane);
        MessageBeep(MB_ICONWARNING);
        std::wstring line;
        int length = GetWindowTextLengthW(pane->caption);
        line.resize(length + 1);
        GetWindowTextW(pane->caption, &line[0], length + 1);
        line.resize(length);
        SetWindowTextW(pane->caption, (line + L"\r\n" + UiWide(kStrPreviewPlayFailed)).c_str());
    }
}
