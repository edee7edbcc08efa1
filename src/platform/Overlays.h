// SPDX-License-Identifier: MIT
// What a form draws over its images and never into their pictures.
#pragma once

#include "platform/Controls.h"

#include <QImage>
#include <QWidget>

#include <vector>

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

// The form's marks, over all its images and below the ring, while shown: each
// image's marks are asked of the form's handler whenever that part is painted,
// so they follow the picture as it is then.
class MarksLayer : public QWidget {
public:
    MarksLayer(QWidget* client, const TForm& form);

    bool Shown() const { return shown_; }
    void Show(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The shape in the ink, transparent elsewhere, made once for each pair.
    const QImage& Inked(const TShape& shape, TColor ink);

    struct Ink {
        const TShape* shape;
        TColor color;
        QImage image;
    };
    const TForm& form_;
    bool shown_ = false;
    std::vector<Ink> inks_;
};
