// SPDX-License-Identifier: GPL-2.0-or-later
// Resource and control ids of Tirrel.
#pragma once

#define IDI_TIRREL 1

// Child controls of Form1, numbered in tab order.
#define IDC_COMMAND1 1001
#define IDC_CHECK1 1002
#define IDC_COMMAND2 1003
#define IDC_COMMAND3 1004
#define IDC_LABEL1 1005
#define IDC_CHECK3 1006
#define IDC_LABEL2 1007
#define IDC_COMMAND4 1008

// Timer ids of Form1.
#define IDT_TIMER1 1
#define IDT_TIMER2 2
#define IDT_GAME_PAUSE 3
