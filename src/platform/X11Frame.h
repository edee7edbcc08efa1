// SPDX-License-Identifier: MIT
// What an X11 window manager is told about a message box, and what it says of the box's frame.
#pragma once

#include <functional>
#include <memory>
#include <optional>

class QMargins;
class QObject;
class QWidget;

// Asks the window manager to let the created, unmapped window be moved and
// closed and nothing else. Does nothing off X11.
void X11OfferMoveAndCloseOnly(QWidget& window);

// The frame the window manager will put around the created, unmapped window,
// asked of it before the window is shown; nothing off X11, or where the window
// manager cannot or does not tell.
std::optional<QMargins> X11ExpectedFrame(QWidget& window);

// Calls `changed` with the frame each time the window manager sets the
// created window's frame anew, for as long as the returned object lives;
// null off X11.
std::unique_ptr<QObject> X11WatchFrame(QWidget& window, std::function<void(const QMargins&)> changed);
