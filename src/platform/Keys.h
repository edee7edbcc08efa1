// SPDX-License-Identifier: MIT
// Qt's key and mouse events in the layer's terms.
#pragma once

#include "platform/Controls.h"

class QInputEvent;
class QKeyEvent;

// The key's virtual key code, or 0 for a key the layer has no code for.
TKey KeyOf(const QKeyEvent& event);
// The modifiers held, and for a mouse event the buttons held as well.
TShiftState ShiftOf(const QInputEvent& event);
