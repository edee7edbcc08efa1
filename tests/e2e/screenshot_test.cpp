// SPDX-License-Identifier: MIT
// The picture the screenshot script wrote: the game in play, at its documented
// place inside the window manager's frame.
#include "GameScreen.h"
#include "Screenshot.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

namespace e2e {

// Checks a stored picture against the scene that a fixed list of moves leads to, and against the
// size stated in the metadata. No game is started: Load reads the file, AfterTheMoves replays the
// moves on a Scene, and Render draws that scene for comparison. PrintTo stays outside the unnamed
// namespace so that gtest can find it by argument lookup.
void PrintTo(Point p, std::ostream* out) { *out << '(' << p.x << ", " << p.y << ')'; }

namespace {

// An unreadable file gives a null QImage of size 0 by 0, so the loops copy nothing and callers
// must check the width.
Image Load(const char* path)
{
    const QImage file(QString::fromLocal8Bit(path));
    const QImage rgb = file.convertToFormat(QImage::Format_RGB32);
    Image out(rgb.width(), rgb.height());
    // In this format pixel() has 0xFF in its top byte; the mask drops it, so white is stored as
    // 0xFFFFFF.
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            out.Set(x, y, rgb.pixel(x, y) & 0xFFFFFFu);
    return out;
}

Scene AfterTheMoves()
{
    Scene scene = Scene::Opening();
    for (const Move& move : ScreenshotMoves()) {
        if (move.right)
            scene.RightPress(move.side, move.k);
        else
            scene.LeftClick(move.side, move.k);
    }
    return scene;
}

TEST(Screenshot, ShowsTheGameInPlayAtItsPlaceInTheFrame)
{
    const Image picture = Load(VORLO_SCREENSHOT);
    ASSERT_GT(picture.Width(), 0) << "no picture at " VORLO_SCREENSHOT;
    EXPECT_EQ((Point{picture.Width(), picture.Height()}), ScreenshotSize);
    const std::optional<Point> content = FindClientOrigin(picture);
    ASSERT_TRUE(content) << "no tray in the picture";
    EXPECT_EQ(*content, ScreenshotContentAt);

    const Box area{content->x, content->y, ClientSize.x, ClientSize.y};
    // The last pixel inside the area is at x + width - 1, and it must exist before the area is
    // cropped.
    ASSERT_TRUE(picture.Contains({area.x + area.width - 1, area.y + area.height - 1})) << "the content is cut off";
    EXPECT_TRUE(SameBoardAndTray(picture.Crop(area), Render(AfterTheMoves())));
}

TEST(Screenshot, TheAppStreamDataGiveItsSize)
{
    const Image picture = Load(VORLO_SCREENSHOT);
    QFile file(QStringLiteral(VORLO_METAINFO_SOURCE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Since [^<]* cannot cross into another element, the two captured numbers belong to the image
    // whose address ends in this path.
    const QRegularExpressionMatch image =
        QRegularExpression(QString::fromLatin1(R"re(<image type="source" width="(\d+)" height="(\d+)">[^<]*/docs/screenshot\.png<)re"))
            .match(QString::fromUtf8(file.readAll()));
    ASSERT_TRUE(image.hasMatch()) << "no source image of docs/screenshot.png with its size";
    EXPECT_EQ((Point{image.captured(1).toInt(), image.captured(2).toInt()}), (Point{picture.Width(), picture.Height()}));
}

} // namespace
} // namespace e2e
