// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/app/FrameLayout.h"

void LayoutFrame(BrowserApp* app, int width, int height) {
    // Null until the frame installs its layout, so earlier calls do nothing.
    if (app->layout) app->layout(app, width, height);
}
