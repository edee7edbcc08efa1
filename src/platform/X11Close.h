// SPDX-License-Identifier: MIT
// Closing the main window on X11 while a modal box is open.
#pragma once

#include <memory>

class QAbstractNativeEventFilter;

// A filter for the running application's native events, or null when the
// application does not run on X11.
std::unique_ptr<QAbstractNativeEventFilter> MakeX11CloseFilter();
