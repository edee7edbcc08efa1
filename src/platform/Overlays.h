// SPDX-License-Identifier: MIT
// What a form draws over its images and never into their pictures.
#pragma once

#include <QWidget>

// The ring around the focused image while the keys are in use: one widget
// lying on that image, above every image. It takes no mouse event, so hit
// tests and cursors find what lies beneath it.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* client);

    // Lies on `focus` while the ring shows and `focus` is an image of this
    // client; else draws nothing where it last lay.
    void Follow(QWidget* focus);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_ = false;
};
