// SPDX-License-Identifier: MIT
// What a form draws over its images and never into their pictures.
#pragma once

#include "platform/Controls.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

// The ring around the focused image while the keys are in use: one widget
// lying on that image, above every image. It takes no mouse event, so hit
// tests and cursors find what lies beneath it.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* client);

    // Lies on the image, one of this client's; with none, draws nothing where it last lay.
    void Follow(QWidget* image);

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
    // `imageOf` tells the image control a child of the client shows, or null.
    MarksLayer(QWidget* client, const TForm& form, std::function<const TImage*(const QObject*)> imageOf);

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
    std::function<const TImage*(const QObject*)> imageOf_;
    bool shown_ = false;
    std::vector<Ink> inks_;
};
