// SPDX-License-Identifier: GPL-2.0-or-later
// Form: a top-level window built from a FormLayout, with its controls, timers,
// message boxes and open-file dialog; the real FormHost.
#pragma once

#include <windows.h>

#include "launcher/FormHost.h"
#include "launcher/FormLayout.h"

// Title of every message box of the program.
constexpr const wchar_t* kMessageTitle = L"Tirrel";

class Form : public FormHost {
public:
    // A form made for the program posts the quit message when its window is
    // destroyed; tests that make several forms in one thread do not want that.
    explicit Form(const FormLayout& layout, bool quitOnDestroy = true);
    ~Form() override;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Creates the window and its controls, still hidden, so that the load
    // step can run before the window is shown.
    bool Create(HINSTANCE instance, FormEvents* events);
    void Show(int showCommand);
    HWND Window() const { return window_; }
    HWND Control(FormControl control) const { return controls_[static_cast<int>(control)]; }
    bool TimerEnabled(FormTimer timer) const { return timerEnabled_[static_cast<int>(timer)]; }

    void SetEnabled(FormControl control, bool enabled) override;
    void SetCaption(FormControl control, const std::wstring& text) override;
    void SetFormCaption(const std::wstring& text) override;
    int Value(FormControl checkBox) override;
    void SetValue(FormControl checkBox, int value) override;
    void SetTimerEnabled(FormTimer timer, bool enabled) override;
    void ShowMessage(const std::wstring& text) override;
    std::wstring ShowOpen(const std::wstring& fileName, const std::wstring& filter) override;
    void End() override;

    // The program's message loop, with Tab and the arrow keys moving between
    // the controls as in a dialog.
    static int RunMessageLoop(HWND window);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnCreate();
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
    LRESULT OnTimer(WPARAM timerId);
    LRESULT OnCtlColorStatic(HDC dc, HWND control);
    LRESULT OnActivate(WPARAM wParam);
    LRESULT OnDestroy();

    HWND CreateControl(const ControlSpec& spec);
    const ControlSpec* SpecOf(HWND control) const;

    const FormLayout& layout_;
    bool quitOnDestroy_;
    HINSTANCE instance_ = nullptr;
    FormEvents* events_ = nullptr;
    HWND window_ = nullptr;
    HWND controls_[kFormControlCount] = {};
    bool timerEnabled_[kFormTimerCount] = {};
    HFONT font_ = nullptr;
    HWND lastFocus_ = nullptr;
};
