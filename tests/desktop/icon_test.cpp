// SPDX-License-Identifier: MIT
// The icon at every size, and the theme files the build writes from it, set in a transparent margin.
#include "artwork/Icon.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#ifdef VORLO_HAVE_SVG
#include <QSvgRenderer>
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

// Drops the top byte, so colours compare as plain 0xRRGGBB values whatever that byte holds. The
// coordinates must lie inside the picture, as nothing checks them here.
std::uint32_t At(const TBitmap& b, int x, int y) { return b.Scanline(y)[x] & 0xFFFFFFu; }

// A set keeps each colour once, so two icons of different sizes can be compared by the colours
// they use.
std::set<std::uint32_t> ColoursOf(const TBitmap& b)
{
    std::set<std::uint32_t> out;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            out.insert(At(b, x, y));
    return out;
}

// Draws the icon as it is constructed, so a picture of any size can be made in a single
// expression; the size is kept for the coordinate sums in the tests.
struct Sized {
    int size;
    TBitmap picture;
    explicit Sized(int s) : size(s) { DrawIcon(picture, s); }
};

// The parameter is the side of the icon in pixels; each test of this suite runs once for every
// size listed where the suite is instantiated.
class EachSize : public ::testing::TestWithParam<int> {};

} // namespace

TEST(Icon, BaseIconIsThirtyTwoPixelsInTheClassicSixteenColours)
{
    const Sized icon(32);
    ASSERT_EQ(icon.picture.Width(), 32);
    ASSERT_EQ(icon.picture.Height(), 32);
    // The sixteen colours of the classic desktop palette.
    const std::set<std::uint32_t> palette = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
        0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    };
    const auto used = ColoursOf(icon.picture);
    EXPECT_LE(used.size(), 16u);
    for (const std::uint32_t colour : used)
        EXPECT_TRUE(palette.count(colour)) << std::hex << colour;
}

TEST_P(EachSize, ShowsAWhiteTileWithABlackOutlineAndFourColouredDiscs)
{
    const Sized icon(GetParam());
    const int s = icon.size, last = s - 1;
    ASSERT_EQ(icon.picture.Width(), s);
    ASSERT_EQ(icon.picture.Height(), s);
    // One loop walks all four edges at once; the corners are simply read twice.
    for (int i = 0; i < s; ++i) {
        EXPECT_EQ(At(icon.picture, i, 0), 0x000000u) << i;
        EXPECT_EQ(At(icon.picture, i, last), 0x000000u) << i;
        EXPECT_EQ(At(icon.picture, 0, i), 0x000000u) << i;
        EXPECT_EQ(At(icon.picture, last, i), 0x000000u) << i;
    }
    // The points scale with the side. At 32 the top disc is probed at 16,4 and the right one at
    // 27,16. At 14 an eighth is 1, which is the first pixel inside the outline.
    struct Probe {
        int x, y;
        std::uint32_t rgb;
    };
    // Deep inside each disc, the middle of the tile and the inner corners.
    const Probe probes[] = {
        {s / 2, s / 8, 0xFF0000},        {s / 8, s / 2, 0x0000FF},        {last - s / 8, s / 2, 0xFFFF00},
        {s / 2, last - s / 8, 0x00FF00}, {s / 2, s / 2, 0xFFFFFF},        {s / 8, s / 8, 0xFFFFFF},
        {last - s / 8, s / 8, 0xFFFFFF}, {s / 8, last - s / 8, 0xFFFFFF}, {last - s / 8, last - s / 8, 0xFFFFFF},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(At(icon.picture, p.x, p.y), p.rgb) << "at " << p.x << "," << p.y;
    // Equal sets mean that no size brings in blended shades or loses a colour.
    EXPECT_EQ(ColoursOf(icon.picture), ColoursOf(Sized(32).picture));
}

TEST_P(EachSize, ShapeLooksTheSameFromEverySide)
{
    const Sized icon(GetParam());
    const int last = icon.size - 1;
    // Where the ink lies, whatever the colours: a turned or mirrored icon keeps it.
    auto ink = [&](int x, int y) { return At(icon.picture, x, y) == 0; };
    for (int y = 0; y <= last; ++y)
        for (int x = 0; x <= last; ++x) {
            // Mirroring left to right, top to bottom and along the diagonal together give every
            // quarter turn as well, so these three comparisons are enough. Ink means black.
            ASSERT_EQ(ink(x, y), ink(last - x, y)) << x << "," << y;
            ASSERT_EQ(ink(x, y), ink(x, last - y)) << x << "," << y;
            ASSERT_EQ(ink(x, y), ink(y, x)) << x << "," << y;
        }
}

// The window's sizes, and the tiles inside the margins of the theme files.
INSTANTIATE_TEST_SUITE_P(Icon, EachSize, ::testing::Values(16, 24, 32, 48, 64, 128, 256, 14, 28, 42, 56, 112, 224));

TEST(Icon, EverySizeFollowsTheThirtyTwoPixelDrawing)
{
    // Each pixel of the smaller icon must find its colour in the patch of the
    // larger one that covers the same place; 48 is no whole multiple and may stray a little.
    struct Case {
        // The side to compare with the 32-pixel drawing, and the part of the smaller icon's pixels
        // that must find their colour.
        int size;
        double share;
    };
    const Case cases[] = {{16, 1.0}, {24, 1.0}, {48, 0.97}, {64, 1.0}, {128, 1.0}, {256, 1.0}};
    const Sized base(32);
    for (const Case& c : cases) {
        const Sized other(c.size);
        // The smaller picture always leads, so below 32 the base icon becomes the large one.
        const TBitmap& small = c.size < 32 ? other.picture : base.picture;
        const TBitmap& large = c.size < 32 ? base.picture : other.picture;
        const int n = small.Width(), m = large.Width();
        int found = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                bool any = false;
                // The patch starts rounded down and ends rounded up, so partly covered pixels
                // count. From 32 to 48, column 1 covers 1.5 to 3, which gives columns 1 and 2.
                for (int ly = y * m / n; ly < ((y + 1) * m + n - 1) / n; ++ly)
                    for (int lx = x * m / n; lx < ((x + 1) * m + n - 1) / n; ++lx)
                        any = any || At(large, lx, ly) == At(small, x, y);
                found += any;
            }
        // The product is cut to a whole number: for 48, 0.97 of 1024 pixels is 993, so up to 31
        // may stray.
        EXPECT_GE(found, static_cast<int>(c.share * n * n)) << "size " << c.size;
    }
}

namespace {

// The folder is a size such as 32x32, or the word for the scalable icon. The two macros must be
// string literals, since they are joined to the pattern at compile time.
QString ThemeFile(const QString& folder, const char* suffix)
{
    return QStringLiteral(VORLO_ICON_DIR "/%1/apps/" VORLO_APP_ID "%2").arg(folder, QString::fromLatin1(suffix));
}

// A theme icon leaves a transparent sixteenth of its side around the tile.
struct ThemeSize {
    int size, margin;
    bool InTile(int x, int y) const
    {
        // With size 16 and margin 1 the tile covers 1 to 14 in both directions, 14 pixels wide.
        return x >= margin && y >= margin && x < size - margin && y < size - margin;
    }
};
// Less both margins, these leave tiles of 14, 28, 42, 56, 112 and 224 pixels, sizes that the suite
// above must cover too. The SVG test picks entries 1 and 5 by position, so the order matters.
const ThemeSize ThemeSizes[] = {{16, 1}, {32, 2}, {48, 3}, {64, 4}, {128, 8}, {256, 16}};

} // namespace

TEST(IconFiles, EachPngHoldsTheDrawnTileInsideATransparentMargin)
{
    for (const ThemeSize& theme : ThemeSizes) {
        // Both places in the pattern take the one number, giving 32x32 for 32.
        const QString path = ThemeFile(QStringLiteral("%1x%1").arg(theme.size), ".png");
        const QImage file(path);
        ASSERT_FALSE(file.isNull()) << path.toStdString();
        ASSERT_EQ(file.size(), QSize(theme.size, theme.size)) << path.toStdString();
        const Sized tile(theme.size - 2 * theme.margin);
        // Bad pixels are counted and reported once per file, as a message for each could run to
        // thousands.
        int visibleMargin = 0, wrongTile = 0;
        for (int y = 0; y < theme.size; ++y)
            for (int x = 0; x < theme.size; ++x) {
                const QRgb pixel = file.pixel(x, y);
                if (!theme.InTile(x, y))
                    visibleMargin += qAlpha(pixel) != 0;
                else
                    wrongTile += qAlpha(pixel) != 255 ||
                                 (pixel & 0xFFFFFFu) != At(tile.picture, x - theme.margin, y - theme.margin);
            }
        EXPECT_EQ(visibleMargin, 0) << path.toStdString();
        EXPECT_EQ(wrongTile, 0) << path.toStdString();
    }
}

TEST(IconFiles, ScalableIconDrawsTheSameShapeInTheSameMargin)
{
#ifndef VORLO_HAVE_SVG
    GTEST_SKIP() << "built without Qt's SVG module";
#else
    QSvgRenderer svg(ThemeFile(QStringLiteral("scalable"), ".svg"));
    ASSERT_TRUE(svg.isValid());
    for (const ThemeSize& theme : {ThemeSizes[1], ThemeSizes[5]}) {
        const int size = theme.size, m = theme.margin;
        const Sized icon(size - 2 * m);
        QImage rendered(size, size, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so without this the margin could not be read as
        // transparent.
        rendered.fill(Qt::transparent);
        QPainter painter(&rendered);
        svg.render(&painter);
        // The painter has to finish before the image is read.
        painter.end();
        // Edges blend; away from them, the colours must be the drawn ones.
        int visibleMargin = 0, compared = 0, wrong = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QRgb pixel = rendered.pixel(x, y);
                if (!theme.InTile(x, y)) {
                    visibleMargin += qAlpha(pixel) != 0;
                    continue;
                }
                const int tx = x - m, ty = y - m;
                // The outermost ring of the tile is left out, so the look at the neighbours below
                // stays inside the picture.
                if (tx < 1 || ty < 1 || tx >= icon.size - 1 || ty >= icon.size - 1)
                    continue;
                bool plain = true;
                // A pixel counts as plain only when its whole 3 by 3 surroundings have one colour,
                // which keeps blended edges out of the comparison.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        plain = plain && At(icon.picture, tx + dx, ty + dy) == At(icon.picture, tx, ty);
                if (!plain)
                    continue;
                ++compared;
                const QColor want(QRgb(At(icon.picture, tx, ty))), got(pixel);
                // The pixel must be opaque, and each channel may differ by up to 40.
                wrong += qAlpha(pixel) != 255 || std::abs(want.red() - got.red()) > 40 ||
                         std::abs(want.green() - got.green()) > 40 || std::abs(want.blue() - got.blue()) > 40;
            }
        EXPECT_EQ(visibleMargin, 0) << size;
        // Makes sure the skipping above left enough to judge: at size 32 more than 341 pixels must
        // have been compared.
        EXPECT_GT(compared, size * size / 3) << size;
        EXPECT_EQ(wrong, 0) << size;
    }
#endif
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no application object, so it works without a display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
