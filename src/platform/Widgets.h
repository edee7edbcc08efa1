// SPDX-License-Identifier: MIT
// The Qt widgets behind the components, for the window layer itself and its tests.
#pragma once

#include "platform/Controls.h"

class QWidget;

struct Widgets {
    // The widget that shows an image control.
    static QWidget* Of(const TImage& image);
    // A form's top-level window, and the client area below its menu bar.
    static QWidget* WindowOf(const TForm& form);
    static QWidget* ClientOf(const TForm& form);
};
