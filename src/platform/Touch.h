// SPDX-License-Identifier: MIT
// A finger on the image controls: a tap is a left click, a finger held still a right-button press.
#pragma once

#include <functional>

class QEvent;
class QWidget;

// What a touch on one control ends in, at a point of the control.
struct TouchActions {
    std::function<void(int x, int y)> tap;
    std::function<void(int x, int y)> hold;
};

namespace Touch {

// How long a finger stays still on a control before it counts as held.
constexpr int HoldMs = 500;
// Another hold time, for fingers that come down from now on; 0 holds at the
// next turn of the event loop, so a bench need not wait.
void SetHoldMs(int ms);

// Takes a touch event that reached the control; false for any other event.
bool Handle(QWidget& control, QEvent& event, const TouchActions& actions);

// Every finger now down on a control ends without an effect, as when a box
// takes all input and the lifts may never arrive.
void EndAll();

} // namespace Touch
