// The main window "Varkel4Class": class, creation, window procedure, title.
#pragma once

#include "browser/BrowserApp.h"

bool RegisterControlClasses();
bool CreateMainWindow();
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// "name - Varkel4"; the program name alone for an empty name.
void SetMainTitle(const char* displayName);
HMENU BuildMenuBar();
