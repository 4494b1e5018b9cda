// SPDX-License-Identifier: GPL-2.0-or-later
// Form: a top-level window built from a FormLayout, with its controls, timers,
// message boxes and open-file dialog; the real FormHost.
#include "launcher/Form.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

namespace {

constexpr const wchar_t* kFormClass = L"TirrelForm";
// The form keeps the size it was drawn at.
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kFormExStyle = 0;
// Long enough for the longest path the system can hand back.
constexpr size_t kOpenFileBuffer = 32768;

struct KindStyle {
    ControlKind kind;
    const wchar_t* className;
    DWORD style;
};

// Buttons and check boxes wrap their captions and take part in the tab order;
// labels wrap at their width and never resize themselves.
const KindStyle kKindStyles[] = {
    {ControlKind::Button, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE},
    {ControlKind::CheckBox, L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX | BS_MULTILINE},
    {ControlKind::Label, L"STATIC", SS_LEFT | SS_NOPREFIX},
};

const KindStyle& StyleOf(ControlKind kind) {
    for (const KindStyle& entry : kKindStyles) {
        if (entry.kind == kind) return entry;
    }
    return kKindStyles[0];
}

// All texts are Simplified Chinese whatever the system's language, and the
// layout was drawn for the Chinese system's dialog font, SimSun at 9 points,
// whose character cells are 12 pixels high at 96 dpi. The font is asked for
// by that cell height (a positive height) in the GB2312 character set: SimSun
// where it is installed, and any other Chinese face keeps the same line pitch,
// so the captions wrap into the lines the layout has room for.
HFONT CreateFormFont(HWND window) {
    HDC dc = GetDC(window);
    int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(window, dc);
    LOGFONTW font = {};
    font.lfHeight = MulDiv(12, dpi, 96);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = GB2312_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    lstrcpynW(font.lfFaceName, L"SimSun", LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

}  // namespace

Form::Form(const FormLayout& layout, bool quitOnDestroy)
    : layout_(layout), quitOnDestroy_(quitOnDestroy) {}

Form::~Form() {
    if (window_) DestroyWindow(window_);
    if (font_) DeleteObject(font_);
}

bool Form::Create(HINSTANCE instance, FormEvents* events) {
    instance_ = instance;
    events_ = events;
    // Shared icons: the window class keeps them for as long as the process.
    HICON bigIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(layout_.iconId),
                                                  IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                  GetSystemMetrics(SM_CYICON), LR_SHARED));
    HICON smallIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(layout_.iconId),
                                                    IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                    GetSystemMetrics(SM_CYSMICON), LR_SHARED));

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = bigIcon;
    windowClass.hIconSm = smallIcon;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = kFormClass;
    // A second form in the same process (tests) finds the class registered.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return false;
    }

    RECT frame = {0, 0, PixelsOf(layout_.clientWidth), PixelsOf(layout_.clientHeight)};
    AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int left = work.left + (work.right - work.left - width) / 2;
    int top = work.top + (work.bottom - work.top - height) / 2;

    window_ = CreateWindowExW(kFormExStyle, kFormClass, layout_.caption, kFormStyle, left, top,
                              width, height, nullptr, nullptr, instance, this);
    return window_ != nullptr;
}

void Form::Show(int showCommand) {
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    HWND first = GetNextDlgTabItem(window_, nullptr, FALSE);
    if (first) SetFocus(first);
}

LRESULT CALLBACK Form::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* form = static_cast<Form*>(create->lpCreateParams);
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form) return DefWindowProcW(window, message, wParam, lParam);
    return form->HandleMessage(message, wParam, lParam);
}

LRESULT Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // clang-format off
    switch (message) {
        case WM_CREATE: return OnCreate();
        case WM_COMMAND: return OnCommand(wParam, lParam);
        case WM_TIMER: return OnTimer(wParam);
        case WM_CTLCOLORSTATIC: return OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_ACTIVATE: return OnActivate(wParam);
        case WM_DESTROY: return OnDestroy();
    }
    // clang-format on
    return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT Form::OnCreate() {
    font_ = CreateFormFont(window_);
    for (int i = 0; i < layout_.controlCount; ++i) {
        const ControlSpec& spec = layout_.controls[i];
        controls_[static_cast<int>(spec.control)] = CreateControl(spec);
    }
    return 0;
}

HWND Form::CreateControl(const ControlSpec& spec) {
    const KindStyle& kind = StyleOf(spec.kind);
    HWND control = CreateWindowExW(
        0, kind.className, spec.caption, WS_CHILD | WS_VISIBLE | kind.style, PixelsOf(spec.left),
        PixelsOf(spec.top), PixelsOf(spec.width), PixelsOf(spec.height), window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.id)), instance_, nullptr);
    if (control && font_) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
}

const ControlSpec* Form::SpecOf(HWND control) const {
    for (int i = 0; i < layout_.controlCount; ++i) {
        const ControlSpec& spec = layout_.controls[i];
        if (control && Control(spec.control) == control) return &spec;
    }
    return nullptr;
}

LRESULT Form::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != BN_CLICKED) return 0;
    const ControlSpec* spec = SpecOf(reinterpret_cast<HWND>(lParam));
    if (spec && events_) events_->OnClick(spec->control);
    return 0;
}

LRESULT Form::OnTimer(WPARAM timerId) {
    for (int i = 0; i < layout_.timerCount; ++i) {
        const TimerSpec& spec = layout_.timers[i];
        // A tick already queued when its timer was switched off is dropped.
        if (static_cast<WPARAM>(spec.id) == timerId && TimerEnabled(spec.timer) && events_) {
            events_->OnTimer(spec.timer);
        }
    }
    return 0;
}

LRESULT Form::OnCtlColorStatic(HDC dc, HWND control) {
    const ControlSpec* spec = SpecOf(control);
    if (!spec || spec->background == kDefaultBackground) {
        return DefWindowProcW(window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                              reinterpret_cast<LPARAM>(control));
    }
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(spec->background));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(spec->background));
}

// Keeps the focused control across a switch to another window and back.
LRESULT Form::OnActivate(WPARAM wParam) {
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(window_, focus)) lastFocus_ = focus;
    } else if (lastFocus_ && IsWindow(lastFocus_)) {
        SetFocus(lastFocus_);
    }
    return 0;
}

LRESULT Form::OnDestroy() {
    for (int i = 0; i < layout_.timerCount; ++i) KillTimer(window_, layout_.timers[i].id);
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    window_ = nullptr;
    if (quitOnDestroy_) PostQuitMessage(0);
    return 0;
}

void Form::SetEnabled(FormControl control, bool enabled) {
    EnableWindow(Control(control), enabled ? TRUE : FALSE);
}

void Form::SetCaption(FormControl control, const std::wstring& text) {
    SetWindowTextW(Control(control), text.c_str());
}

void Form::SetFormCaption(const std::wstring& text) { SetWindowTextW(window_, text.c_str()); }

int Form::Value(FormControl checkBox) {
    return SendMessageW(Control(checkBox), BM_GETCHECK, 0, 0) == BST_CHECKED ? kChecked
                                                                             : kUnchecked;
}

void Form::SetValue(FormControl checkBox, int value) {
    SendMessageW(Control(checkBox), BM_SETCHECK, value == kChecked ? BST_CHECKED : BST_UNCHECKED,
                 0);
}

void Form::SetTimerEnabled(FormTimer timer, bool enabled) {
    for (int i = 0; i < layout_.timerCount; ++i) {
        const TimerSpec& spec = layout_.timers[i];
        if (spec.timer != timer) continue;
        bool& on = timerEnabled_[static_cast<int>(timer)];
        // Switching on a running timer leaves its rhythm alone.
        if (enabled && !on) SetTimer(window_, spec.id, spec.interval, nullptr);
        if (!enabled && on) KillTimer(window_, spec.id);
        on = enabled;
    }
}

void Form::ShowMessage(const std::wstring& text) {
    MessageBoxW(window_, text.c_str(), kMessageTitle, MB_OK);
}

std::wstring Form::ShowOpen(const std::wstring& fileName, const std::wstring& filter) {
    // "description|pattern|..." becomes the list of pairs the dialog takes,
    // each part ended by a zero and the list by another.
    std::wstring filterList = filter;
    for (wchar_t& ch : filterList) {
        if (ch == L'|') ch = L'\0';
    }
    filterList.push_back(L'\0');
    filterList.push_back(L'\0');

    std::vector<wchar_t> file(kOpenFileBuffer, L'\0');
    fileName.copy(file.data(), std::min(fileName.size(), file.size() - 1));

    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = filterList.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    if (!GetOpenFileNameW(&dialog)) return std::wstring();
    return std::wstring(file.data());
}

void Form::End() { ExitProcess(0); }

int Form::RunMessageLoop(HWND window) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (window && IsWindow(window) && IsDialogMessageW(window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
