// SPDX-License-Identifier: GPL-2.0-or-later
// Dots per inch of the window's monitor and the scaling of sizes that are
// given for 96 DPI (100 %). The functions of newer Windows versions are
// looked up at run time, so the program still starts on Windows 7.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

constexpr UINT kBaseDpi = 96;

// The DPI of the monitor the window is on (GetDpiForWindow where it exists),
// otherwise the system DPI (LOGPIXELSX of the screen).
UINT WindowDpi(HWND window);
// The system DPI, which every window has without per-monitor awareness.
UINT SystemDpi();
// A size for 96 DPI at the given DPI, rounded to the nearest pixel.
int ScaleForDpi(int size, UINT dpi);
int ScaleForWindow(HWND window, int size);
// The reverse: a size at dpi as it would be at 96 DPI.
int UnscaleForDpi(int size, UINT dpi);
// GetSystemMetrics at the given DPI (GetSystemMetricsForDpi where it exists).
int MetricForDpi(int index, UINT dpi);
// The DPI of the monitor that holds most of rect (GetDpiForMonitor where it
// exists), otherwise the system DPI.
UINT MonitorDpiAt(const RECT& rect);
