// SPDX-License-Identifier: MIT
// The marks over the cells as a screen at scale 2 shows them, against shapes recorded here,
// and the cells repainted in part.
#include "Game.h"

#include "platform/Form.h"

#include <QImage>
#include <QWidget>

#include <sstream>

namespace {

constexpr int Scale = 2;
// Where the images lie: the tray's backdrop ends there.
const QSize ClientSize(688, 352);

struct Look {
    TColor disc;
    std::uint32_t ink;
    const char* rows[9];
};
constexpr std::uint32_t Black = 0xFF000000u, White = 0xFFFFFFFFu;
// The mark of each disc colour, in the ink that stands out on it.
const Look Looks[] = {
    {clBlack, White, {".........", ".#######.", ".#######.", ".#######.", ".#######.", ".#######.", ".#######.", ".#######.", "........."}},
    {clRed, Black, {"...###...", "...###...", "...###...", "#########", "#########", "#########", "...###...", "...###...", "...###..."}},
    {clLime, Black, {"..#####..", ".##...##.", "##.....##", "#.......#", "#.......#", "#.......#", "##.....##", ".##...##.", "..#####.."}},
    {clYellow, Black, {"##.....##", "###...###", ".###.###.", "..#####..", "...###...", "..#####..", ".###.###.", "###...###", "##.....##"}},
    {clBlue, White, {".##...##.", ".##...##.", ".##...##.", ".##...##.", ".##...##.", ".##...##.", ".##...##.", ".##...##.", ".##...##."}},
    {clFuchsia, Black, {".........", "#########", "#########", ".........", ".........", ".........", "#########", "#########", "........."}},
    {clAqua, Black, {"....#....", "....#....", "...###...", "...###...", "..#####..", "..#####..", ".#######.", ".#######.", "#########"}},
    {clSilver, Black, {"###...###", "###...###", "###...###", ".........", ".........", ".........", "###...###", "###...###", "###...###"}},
};
// The top-left corner of the mark on the top, left, right and bottom disc of a cell.
constexpr int Places[4][2] = {{47, 4}, {4, 47}, {90, 47}, {47, 90}};

// The client area as a screen at scale 2 shows it, or only `part` of it repainted.
QImage Screen(const QRect& part = QRect(QPoint(), ClientSize))
{
    QWidget* client = FormView::ClientOf(*Form1);
    QImage shot(ClientSize * Scale, QImage::Format_RGB32);
    shot.setDevicePixelRatio(Scale);
    shot.fill(0);
    client->render(&shot, part.topLeft(), QRegion(part));
    shot.setDevicePixelRatio(1);
    return shot;
}

// The cell's picture at scale 2, each pixel a block, with the mark of the
// colour that the picture shows in the middle of each disc's place.
QImage Expected(const TBitmap& picture, bool marks)
{
    const Pixels cell = PixelsOf(picture);
    QImage out(CellSide * Scale, CellSide * Scale, QImage::Format_RGB32);
    auto set = [&](int x, int y, std::uint32_t pixel) {
        for (int dy = 0; dy < Scale; ++dy)
            for (int dx = 0; dx < Scale; ++dx)
                out.setPixel(x * Scale + dx, y * Scale + dy, pixel);
    };
    for (int y = 0; y < CellSide; ++y)
        for (int x = 0; x < CellSide; ++x)
            set(x, y, cell[static_cast<std::size_t>(y * CellSide + x)]);
    if (!marks)
        return out;
    for (const auto& [left, top] : Places) {
        const TColor disc = PixelToColor(cell[static_cast<std::size_t>((top + 4) * CellSide + left + 4)]);
        for (const Look& look : Looks)
            if (look.disc == disc)
                for (int y = 0; y < 9; ++y)
                    for (int x = 0; x < 9; ++x)
                        if (look.rows[y][x] == '#')
                            set(left + x, top + y, look.ink);
    }
    return out;
}

// Empty when every cell shows its picture with marks or without, else the cells that do not.
std::string CellsShow(const QImage& screen, bool marks)
{
    std::ostringstream wrong;
    for (const Grid* grid : {&Board(), &Tray()})
        for (int k = 1; k <= 9; ++k) {
            const TImage* cell = grid->Cell(k);
            const QImage shown = screen.copy(cell->Left() * Scale, cell->Top() * Scale, CellSide * Scale, CellSide * Scale);
            // Board cells share their last row and column with the next; the one above shows there.
            const QImage expected = Expected(*cell->Picture(), marks);
            const int inner = (CellSide - 1) * Scale;
            if (shown.copy(0, 0, inner, inner) != expected.copy(0, 0, inner, inner))
                wrong << ' ' << cell->Name;
        }
    return wrong.str();
}

} // namespace

using Marks = GameTest;

TEST_F(Marks, TheCKeyShowsEachDiscsMarkOverTheCellsAndTakesItAwayAgain)
{
    const QImage plain = Screen();
    const Snapshot before = TakeSnapshot();
    ASSERT_EQ(CellsShow(plain, false), "");
    EXPECT_FALSE(Form1->MarksShown()) << "a game starts without marks";

    EXPECT_TRUE(Form1->KeyDown('C', 0));
    EXPECT_EQ(CellsShow(Screen(), true), "") << "in the opening";
    EXPECT_TRUE(TakeSnapshot() == before) << "the marks changed a picture, a description, a cursor or the state";

    // Made while the marks show: a turn, a move, a selected tile on its silver.
    Tray().Cell(1)->MouseDown(mbRight, ssRight, 51, 51);
    Tray().Cell(2)->Click();
    Board().Cell(5)->Click();
    Tray().Cell(3)->MouseDown(mbRight, ssRight, 51, 51);
    Tray().Cell(3)->MouseDown(mbRight, ssRight, 51, 51);
    Tray().Cell(3)->Click();
    ASSERT_EQ(BoardSlots[5], 2);
    ASSERT_EQ(TraySelection, 3);
    EXPECT_EQ(CellsShow(Screen(), true), "") << "after a turn, a move and a selection";

    Tray().Cell(3)->Click();
    Board().Cell(5)->Click();
    Tray().Cell(2)->Click();
    Tray().Cell(1)->MouseDown(mbRight, ssRight, 51, 51);
    Tray().Cell(1)->MouseDown(mbRight, ssRight, 51, 51);
    Tray().Cell(1)->MouseDown(mbRight, ssRight, 51, 51);
    Tray().Cell(3)->MouseDown(mbRight, ssRight, 51, 51);
    Tray().Cell(3)->MouseDown(mbRight, ssRight, 51, 51);
    ASSERT_TRUE(TakeSnapshot() == before) << "back in the opening";
    EXPECT_TRUE(Form1->KeyDown('C', ssShift));
    EXPECT_FALSE(Form1->MarksShown());
    EXPECT_EQ(Screen(), plain) << "without marks the screen is as it was";
}

TEST_F(Marks, KeysHeldWithCtrlOrAltAreLeftAlone)
{
    for (const TShiftState shift : {ssCtrl, ssAlt, ssCtrl | ssShift}) {
        EXPECT_FALSE(Form1->KeyDown('C', shift)) << shift;
        EXPECT_FALSE(Form1->MarksShown()) << shift;
    }
}

// A repaint of some rows, as where the focus ring was, paints those rows of
// each cell as the whole screen shows them, and nothing else.
TEST_F(Marks, RowsRepaintedAloneShowWhatTheWholeScreenShowsThere)
{
    const QImage whole = Screen();
    // Many rows and one row that start and end inside cells, and the rows down to where the first cells begin.
    for (const QRect part : {QRect(0, 37, ClientSize.width(), 67), QRect(100, 130, 400, 1), QRect(0, 0, 688, 17)}) {
        const QImage shown = Screen(part);
        const QRect inside(part.topLeft() * Scale, part.size() * Scale);
        QImage expected(whole.size(), whole.format());
        expected.fill(0);
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                expected.setPixel(x, y, whole.pixel(x, y));
        EXPECT_TRUE(shown == expected) << part.y() << " " << part.height();
    }
}
