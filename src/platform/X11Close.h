// SPDX-License-Identifier: MIT
// Closing on X11 where Qt would not: the main window while a modal box is open,
// and windows that another client destroys.
#pragma once

#include <memory>

class QAbstractNativeEventFilter;

// A filter for the running application's native events, or null when the
// application does not run on X11.
std::unique_ptr<QAbstractNativeEventFilter> MakeX11CloseFilter();
