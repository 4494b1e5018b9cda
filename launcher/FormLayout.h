// SPDX-License-Identifier: GPL-2.0-or-later
// The description of a form: its caption, size and a table of controls, with
// positions in twips as the form was drawn.
#pragma once

#include "launcher/FormHost.h"

enum class ControlKind { Button, CheckBox, Label };

// Fifteen twips to the pixel, the scale the layout was drawn at.
constexpr int kTwipsPerPixel = 15;
constexpr int PixelsOf(int twips) { return twips / kTwipsPerPixel; }

// A label's background: the form's own, or a system colour index.
constexpr int kDefaultBackground = -1;

struct ControlSpec {
    FormControl control;
    int id;
    ControlKind kind;
    const wchar_t* caption;
    int left, top, width, height;  // twips
    int background;                // labels only: kDefaultBackground or a COLOR_ index
};

struct TimerSpec {
    FormTimer timer;
    int id;
    unsigned interval;  // milliseconds
};

struct FormLayout {
    const wchar_t* caption;
    int clientWidth, clientHeight;  // twips
    int iconId;
    const ControlSpec* controls;  // in tab order
    int controlCount;
    const TimerSpec* timers;
    int timerCount;
};

// Tirrel's only window.
const FormLayout& Form1Layout();
