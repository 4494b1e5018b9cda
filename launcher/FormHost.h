// SPDX-License-Identifier: GPL-2.0-or-later
// The form as the launcher's handlers see it: controls, timers, message boxes,
// the open-file dialog and the end of the program.
#pragma once

#include <string>

// Form1's controls, in tab order.
enum class FormControl { Command1, Check1, Command2, Command3, Label1, Check3, Label2, Command4 };
constexpr int kFormControlCount = 8;

// Timer1 and Timer2 watch the display and the game's window; GamePause is
// the pause between finding the game's window and checking the display,
// kept as a timer so that the window stays alive meanwhile.
enum class FormTimer { Timer1, Timer2, GamePause };
constexpr int kFormTimerCount = 3;

// Check box values.
constexpr int kUnchecked = 0;
constexpr int kChecked = 1;

// What a form does for its program. The real one is a window (Form.h); tests
// stand in for it to watch the handlers.
class FormHost {
public:
    virtual ~FormHost() = default;
    virtual void SetEnabled(FormControl control, bool enabled) = 0;
    virtual void SetCaption(FormControl control, const std::wstring& text) = 0;
    virtual void SetFormCaption(const std::wstring& text) = 0;
    // A check box's state: kChecked or kUnchecked.
    virtual int Value(FormControl checkBox) = 0;
    virtual void SetValue(FormControl checkBox, int value) = 0;
    virtual void SetTimerEnabled(FormTimer timer, bool enabled) = 0;
    // A modal box with the text, an OK button only, no icon, and the
    // program's title.
    virtual void ShowMessage(const std::wstring& text) = 0;
    // Shows the open-file dialog with the initial file name and a filter in
    // the "description|pattern" form; returns the chosen path, or the empty
    // text when the user cancelled.
    virtual std::wstring ShowOpen(const std::wstring& fileName, const std::wstring& filter) = 0;
    // Ends the program at once. The real form never returns from this; the
    // caller returns straight after it all the same.
    virtual void End() = 0;
};

// The events a form raises to its program.
class FormEvents {
public:
    virtual ~FormEvents() = default;
    virtual void OnClick(FormControl control) = 0;
    virtual void OnTimer(FormTimer timer) = 0;
};
