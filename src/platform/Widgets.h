// SPDX-License-Identifier: MIT
// The Qt widgets behind the components, for the window layer itself and its tests.
#pragma once

#include "platform/Controls.h"

class FocusRing;
class QImage;
class QObject;
class QWidget;

struct Widgets {
    // The widget that shows an image control.
    static QWidget* Of(const TImage& image);
    // The image control a widget shows, or null for any other object.
    static TImage* ImageOf(const QObject* object);
    // A form's top-level window, and the client area below its menu bar.
    static QWidget* WindowOf(const TForm& form);
    static QWidget* ClientOf(const TForm& form);
    // The picture's pixels as an image that shares them; the picture must outlive it.
    static QImage Pixels(const TBitmap& picture);
    // Whether the object is the client area of a form.
    static bool IsClient(const QObject* object);

    // The focus ring shows from a key press on until a mouse press, as on
    // desktops that draw focus only for keyboard users.
    static bool FocusRingShown();
    static void ShowFocusRing(bool shown);
    static FocusRing* FocusRingOf(const TForm& form);
    // Keeps what the form draws over its images above every image, the newest too.
    static void RaiseOverlays(const TForm& form);

    // The message box open now, which holds back every other window, or null.
    // On Wayland Qt does not know it as modal.
    static QWidget* OpenMessageBox();
};
