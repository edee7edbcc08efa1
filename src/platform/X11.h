// SPDX-License-Identifier: MIT
// The window system under Qt, and on X11 what the layer does straight over the
// display connection: closing where Qt would not, what the window manager is
// told of a message box and says of its frame, and a session bus on the display.
#pragma once

#include <functional>
#include <memory>

class QAbstractNativeEventFilter;
class QMargins;
class QObject;
class QWidget;

// Whether the application runs on Wayland, or on X11.
bool OnWayland();
bool OnX11();

// A filter for the running application's native events that closes on X11
// where Qt would not: the main window while a modal box is open, and windows
// that another client destroys. `mainWindow` tells the main window, or null
// while there is none. Null when the application does not run on X11.
std::unique_ptr<QAbstractNativeEventFilter> MakeX11CloseFilter(std::function<QWidget*()> mainWindow);

// Asks the window manager to let the created, unmapped window be moved and
// closed and nothing else. Does nothing off X11.
void X11OfferMoveAndCloseOnly(QWidget& window);

// Asks the window manager for the frame it will put around the created,
// unmapped window, without waiting: the answer, if it comes, is the frame that
// X11WatchFrame reports. False where nothing was asked: off X11, or where the
// window manager does not offer to tell.
bool X11AskForFrame(QWidget& window);

// Calls `changed` with the frame each time the window manager sets the
// created window's frame anew, for as long as the returned object lives;
// null off X11.
std::unique_ptr<QObject> X11WatchFrame(QWidget& window, std::function<void(const QMargins&)> changed);

// Whether the X display that DISPLAY names also names a session bus: one that
// an earlier autolaunch on it started, or the accessibility bus. Asked before
// the toolkit starts, on a connection of its own; true where there is no
// display to ask, since the toolkit then starts no further.
bool X11DisplayNamesABus();
