// SPDX-License-Identifier: MIT
// Private to the window layer and its tests: the widget behind an image control.
#pragma once

class QObject;
class QWidget;
class TImage;

struct ImageView {
    // The widget that shows an image control.
    static QWidget* Of(const TImage& image);
    // The image control a widget shows, or null for any other object.
    static TImage* ImageOf(const QObject* object);
};
