// SPDX-License-Identifier: GPL-2.0-or-later
// Form1: four buttons, two check boxes and two labels, in tab order.
#include <windows.h>

#include "launcher/FormLayout.h"
#include "launcher/LauncherHandlers.h"
#include "launcher/LauncherTexts.h"
#include "launcher/res/resource.h"

namespace {

// The left column's buttons are 33 pixels high at a 32-pixel pitch, so each
// overlaps the next by a pixel, and Label1 reaches three pixels below the
// client area: the form was drawn that way.
// clang-format off
const ControlSpec kControls[] = {
    {FormControl::Command1, IDC_COMMAND1, ControlKind::Button, kCommand1Caption, 0, 0, 1575, 495, kDefaultBackground},
    {FormControl::Check1, IDC_CHECK1, ControlKind::CheckBox, kCheck1Caption, 1680, 120, 1095, 375, kDefaultBackground},
    {FormControl::Command2, IDC_COMMAND2, ControlKind::Button, kCommand2Caption, 0, 480, 1575, 495, kDefaultBackground},
    {FormControl::Command3, IDC_COMMAND3, ControlKind::Button, kCommand3Caption, 0, 960, 1575, 495, kDefaultBackground},
    {FormControl::Label1, IDC_LABEL1, ControlKind::Label, kLabel1Caption, 0, 4080, 2775, 1695, kDefaultBackground},
    {FormControl::Check3, IDC_CHECK3, ControlKind::CheckBox, kCheck3Caption, 1680, 480, 1095, 615, kDefaultBackground},
    {FormControl::Label2, IDC_LABEL2, ControlKind::Label, kLabel2Caption, 0, 1560, 2775, 2415, COLOR_INFOBK},
    {FormControl::Command4, IDC_COMMAND4, ControlKind::Button, kCommand4Caption, 1680, 1080, 1095, 375, kDefaultBackground},
};
// clang-format on

const TimerSpec kTimers[] = {
    {FormTimer::Timer1, IDT_TIMER1, kTimerInterval},
    {FormTimer::Timer2, IDT_TIMER2, kTimerInterval},
    {FormTimer::GamePause, IDT_GAME_PAUSE, kGamePause},
};

constexpr int kControlCount = static_cast<int>(sizeof(kControls) / sizeof(kControls[0]));
constexpr int kTimerCount = static_cast<int>(sizeof(kTimers) / sizeof(kTimers[0]));

// Client area 2820 x 5730 twips: 188 x 382 pixels.
const FormLayout kForm1 = {kFormCaption, 2820,          5730,    IDI_TIRREL,
                           kControls,    kControlCount, kTimers, kTimerCount};

}  // namespace

const FormLayout& Form1Layout() { return kForm1; }
