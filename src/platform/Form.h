// SPDX-License-Identifier: MIT
// Private to the window layer and its tests: a form's widgets, and what the
// controls on it tell the form.
#pragma once

class QObject;
class QWidget;
class TForm;
class TImage;

struct FormView {
    // A form's top-level window, and the client area below its menu bar.
    static QWidget* WindowOf(const TForm& form);
    static QWidget* ClientOf(const TForm& form);
    // Whether the object is the client area of a form.
    static bool IsClient(const QObject* object);

    // Takes an image control's widget, made on the form's client area, as
    // that image's; it lies below what the form draws over its images.
    static void Adopt(TForm& form, TImage& image, QWidget& view);
    // The image's widget has moved or changed its size.
    static void Moved(const QWidget& view);

    // What happened on a control, from which its form decides whether the
    // focus ring shows: from a key press on until a press of the mouse, of a
    // finger or of a screen reader, as on desktops that draw focus only for
    // keyboard users. Nothing for a control on no form.
    static void KeyPressed(const QWidget& control);
    static void Pressed(const QWidget& control);
    static bool FocusRingShown(const TForm& form);
};
