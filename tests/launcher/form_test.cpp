// SPDX-License-Identifier: GPL-2.0-or-later
// The real Form1 window in-process: layout in pixels, captions, tab order,
// Label2's colour, the state after the load step, clicks and timer ticks.
#include <gtest/gtest.h>

#include <functional>

#include "LauncherFakes.h"
#include "launcher/Form.h"
#include "launcher/LauncherHandlers.h"
#include "launcher/LauncherTexts.h"

namespace {

// Keeps every click and timer tick the form reports, in arrival order, so a test can compare the
// exact sequence it caused with what the form passed on.
class RecordingEvents : public FormEvents {
public:
    void OnClick(FormControl control) override { clicks.push_back(control); }
    void OnTimer(FormTimer timer) override { ticks.push_back(timer); }
    std::vector<FormControl> clicks;
    std::vector<FormTimer> ticks;
};

// Reads at most 511 characters plus the terminator, so a longer caption comes back cut and then
// fails the equality checks below.
std::wstring TextOf(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// Dispatches every queued message of this thread, which is how WM_TIMER reaches the form's window
// procedure, until done() holds or the time is up. done() is tested before each round, so a
// condition that already holds returns at once. The unsigned difference of GetTickCount values
// stays right across the counter's wraparound. Sleep(5) keeps the loop from spinning.
void PumpFor(DWORD milliseconds, const std::function<bool()>& done) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds && !done()) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    }
}

// Each test gets a fresh real window from Form1Layout. The ASSERT in SetUp stops the test before
// any handle is used if creation fails. events is declared before form, so it is destroyed after
// form and outlives the window that reports to it.
class FormTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(form.Create(GetModuleHandleW(nullptr), &events)); }
    RecordingEvents events;
    Form form{Form1Layout(), false};
};

TEST_F(FormTest, ControlsSitWhereTheFormWasDrawn) {
    RECT client;
    GetClientRect(form.Window(), &client);
    EXPECT_EQ(client.right, 188);
    EXPECT_EQ(client.bottom, 382);
    EXPECT_EQ(TextOf(form.Window()), kFormCaption);

    struct Expected {
        FormControl control;
        const wchar_t* caption;
        RECT pixels;  // left, top, right, bottom
    };
    const Expected expected[] = {
        {FormControl::Command1, kCommand1Caption, {0, 0, 105, 33}},
        {FormControl::Check1, kCheck1Caption, {112, 8, 185, 33}},
        {FormControl::Command2, kCommand2Caption, {0, 32, 105, 65}},
        {FormControl::Command3, kCommand3Caption, {0, 64, 105, 97}},
        {FormControl::Label1, kLabel1Caption, {0, 272, 185, 385}},
        {FormControl::Check3, kCheck3Caption, {112, 32, 185, 73}},
        {FormControl::Label2, kLabel2Caption, {0, 104, 185, 265}},
        {FormControl::Command4, kCommand4Caption, {112, 72, 185, 97}},
    };
    // Child windows are walked in z-order from GW_CHILD through GW_HWNDNEXT. This order follows
    // creation order, so the expected array lists controls in creation order, not in the order
    // they appear on screen.
    HWND child = GetWindow(form.Window(), GW_CHILD);
    for (const Expected& e : expected) {
        HWND control = form.Control(e.control);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(child, control) << "creation order is the tab order";
        child = GetWindow(child, GW_HWNDNEXT);
        RECT r;
        GetWindowRect(control, &r);
        // Converts the screen rectangle to the form's client coordinates; the RECT is passed as
        // two POINTs, so both corners are mapped.
        MapWindowPoints(nullptr, form.Window(), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, e.pixels.left);
        EXPECT_EQ(r.top, e.pixels.top);
        EXPECT_EQ(r.right, e.pixels.right);
        EXPECT_EQ(r.bottom, e.pixels.bottom);
        EXPECT_EQ(TextOf(control), e.caption);
    }
}

// Seven entries give six steps. The last step checks that tab wraps from Command4 back to
// Command1. Label1 and Label2 are absent from the sequence, so GetNextDlgTabItem has to pass over
// them.
TEST_F(FormTest, TabVisitsButtonsAndCheckBoxesInOrder) {
    const FormControl order[] = {FormControl::Command1, FormControl::Check1, FormControl::Command2,
                                 FormControl::Command3, FormControl::Check3, FormControl::Command4,
                                 FormControl::Command1};
    HWND at = form.Control(order[0]);
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i) {
        at = GetNextDlgTabItem(form.Window(), at, FALSE);
        EXPECT_EQ(at, form.Control(order[i])) << "step " << i;
    }
}

// WM_CTLCOLORSTATIC is sent directly, as the system would send it while painting a static. For
// Label2 the form must return the system info-background brush and set the DC's background colour
// to match. For Label1 it must return some other brush.
TEST_F(FormTest, Label2HasTheToolTipBackground) {
    HDC dc = GetDC(form.Window());
    LRESULT label2 = SendMessageW(form.Window(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                  reinterpret_cast<LPARAM>(form.Control(FormControl::Label2)));
    EXPECT_EQ(reinterpret_cast<HBRUSH>(label2), GetSysColorBrush(COLOR_INFOBK));
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_INFOBK));
    LRESULT label1 = SendMessageW(form.Window(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                  reinterpret_cast<LPARAM>(form.Control(FormControl::Label1)));
    EXPECT_NE(reinterpret_cast<HBRUSH>(label1), GetSysColorBrush(COLOR_INFOBK));
    ReleaseDC(form.Window(), dc);
}

// Wires the real form to FakeScreen, the real Win32FileSystem and FakeRuntime, then checks what
// Form1_Load leaves on real controls rather than on FakeForm's recorded values.
TEST_F(FormTest, LoadStepLeavesAFreshForm) {
    EventLog log;
    FakeScreen screen(log);
    Win32FileSystem files;
    FakeRuntime runtime(log, files);
    Launcher launcher(form, screen, files, runtime);
    launcher.Form1_Load();
    EXPECT_EQ(form.Value(FormControl::Check1), kChecked);
    EXPECT_EQ(form.Value(FormControl::Check3), kUnchecked);
    EXPECT_FALSE(form.TimerEnabled(FormTimer::Timer1));
    EXPECT_FALSE(form.TimerEnabled(FormTimer::Timer2));
    for (FormControl button : {FormControl::Command1, FormControl::Command2, FormControl::Command3,
                               FormControl::Command4}) {
        EXPECT_TRUE(IsWindowEnabled(form.Control(button)));
    }
}

// BM_CLICK sent with SendMessageW is handled before the call returns, so both clicks are already
// recorded when the EXPECT runs, and in the order they were sent.
TEST_F(FormTest, ButtonClicksReachTheEvents) {
    SendMessageW(form.Control(FormControl::Command4), BM_CLICK, 0, 0);
    SendMessageW(form.Control(FormControl::Command1), BM_CLICK, 0, 0);
    EXPECT_EQ(events.clicks,
              (std::vector<FormControl>{FormControl::Command4, FormControl::Command1}));

    form.SetEnabled(FormControl::Command1, false);
    EXPECT_FALSE(IsWindowEnabled(form.Control(FormControl::Command1)));
    // The caption has to round-trip exactly through the window text, non-ASCII code units
    // included.
    form.SetCaption(FormControl::Command1, kS1);
    form.SetFormCaption(kS1);
    EXPECT_EQ(TextOf(form.Control(FormControl::Command1)), kS1);
    EXPECT_EQ(TextOf(form.Window()), kS1);
}

// Timer2 has three seconds to tick twice; only the first tick is checked to come from Timer2.
// After Timer2 is switched off, 300 ms of pumping must deliver no tick at all.
TEST_F(FormTest, TimersTickOnlyWhileEnabled) {
    form.SetTimerEnabled(FormTimer::Timer2, true);
    PumpFor(3000, [&] { return events.ticks.size() >= 2; });
    ASSERT_GE(events.ticks.size(), 2u);
    EXPECT_EQ(events.ticks[0], FormTimer::Timer2);

    form.SetTimerEnabled(FormTimer::Timer2, false);
    events.ticks.clear();
    PumpFor(300, [] { return false; });
    EXPECT_TRUE(events.ticks.empty());
}

}  // namespace

namespace {

// WM_CLOSE, sent synchronously, destroys the window while Timer1 is running. Afterwards no tick
// may reach events, and form.Window() must return nullptr, so Form has to drop its handle when the
// window goes.
TEST_F(FormTest, ClosingWithATimerOnEndsQuietly) {
    form.SetTimerEnabled(FormTimer::Timer1, true);
    HWND window = form.Window();
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    events.ticks.clear();
    PumpFor(300, [] { return false; });
    EXPECT_TRUE(events.ticks.empty());
    EXPECT_EQ(form.Window(), nullptr);
}

}  // namespace
