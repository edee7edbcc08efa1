// SPDX-License-Identifier: MIT
// Qt's key events in the layer's terms.
#pragma once

#include "platform/Controls.h"

class QKeyEvent;

// The key's virtual key code, or 0 for a key the layer has no code for.
TKey KeyOf(const QKeyEvent& event);
TShiftState ShiftOf(const QKeyEvent& event);
