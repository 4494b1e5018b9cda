// SPDX-License-Identifier: GPL-2.0-or-later
// DPI of windows and the scaling of sizes, with Windows 7 fallbacks.
#include "browser/base/Dpi.h"

namespace {

// Functions that only newer user32 versions export, so they are called through pointers looked up
// at run time.
typedef UINT(WINAPI* GetDpiForWindowFunction)(HWND);
typedef int(WINAPI* GetSystemMetricsForDpiFunction)(int, UINT);

// GetModuleHandleW does not load the DLL; null comes back when the module or the export is absent.
FARPROC User32Function(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? GetProcAddress(user32, name) : nullptr;
}

}  // namespace

UINT SystemDpi() {
    HDC screen = GetDC(nullptr);
    // A failed GetDC or a zero reading falls back to 96.
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

UINT WindowDpi(HWND window) {
    // Looked up once, on the first call, and kept in a function-level static.
    static GetDpiForWindowFunction getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(User32Function("GetDpiForWindow")));
    if (getDpiForWindow && window) {
        UINT dpi = getDpiForWindow(window);
        if (dpi > 0) return dpi;
    }
    return SystemDpi();
}

// MulDiv rounds to nearest: 15 at 144 DPI is 22.5, giving 23.
int ScaleForDpi(int size, UINT dpi) { return MulDiv(size, static_cast<int>(dpi), kBaseDpi); }

int ScaleForWindow(HWND window, int size) { return ScaleForDpi(size, WindowDpi(window)); }

int UnscaleForDpi(int size, UINT dpi) {
    // A DPI of 0 returns the size unchanged instead of dividing by zero; 150 at 144 DPI gives 100.
    return dpi ? MulDiv(size, kBaseDpi, static_cast<int>(dpi)) : size;
}

int MetricForDpi(int index, UINT dpi) {
    static GetSystemMetricsForDpiFunction metricsForDpi =
        reinterpret_cast<GetSystemMetricsForDpiFunction>(
            reinterpret_cast<void*>(User32Function("GetSystemMetricsForDpi")));
    // Otherwise the system-DPI metric is rescaled: 16 at system 96 and dpi 144 becomes 24.
    if (metricsForDpi) return metricsForDpi(index, dpi);
    // Without it the system metrics are those of the system DPI.
    return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(SystemDpi()));
}

UINT MonitorDpiAt(const RECT& rect) {
    typedef HRESULT(WINAPI * GetDpiForMonitorFunction)(HMONITOR, int, UINT*, UINT*);
    // Loaded once and never freed; without shcore.dll the pointer stays null and the system DPI is
    // used.
    static HMODULE shcore = LoadLibraryW(L"shcore.dll");
    static GetDpiForMonitorFunction getDpiForMonitor =
        shcore ? reinterpret_cast<GetDpiForMonitorFunction>(
                     reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
               : nullptr;
    // MONITOR_DEFAULTTONEAREST yields a monitor even for a rectangle outside every screen.
    HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
    UINT x = 0, y = 0;
    // 0: MDT_EFFECTIVE_DPI, the DPI the monitor's scale gives.
    if (getDpiForMonitor && monitor && SUCCEEDED(getDpiForMonitor(monitor, 0, &x, &y)) && x > 0)
        return x;
    return SystemDpi();
}
