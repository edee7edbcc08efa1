// SPDX-License-Identifier: MIT
// Layout, expected pictures and cursor probes for the game's window on a private server.
#include "GameScreen.h"

#include "Pictures.h"
#include "artwork/TilePictures.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

// Ties a Scene to what the X server shows: Render predicts the client area's pixels, Compare
// checks a grab against them cell by cell, and ProbeCursor checks the pointer's look. CellBox is
// the one source of cell positions, used alike for drawing, comparing and aiming. The constructor
// runs in a fixed order: X session, program, window, then origin_ found from the tray's pixels,
// then the two reference cursors. ToRoot and GrabClient build on origin_ and the scale, so neither
// means anything before that search has succeeded.
constexpr std::uint32_t Black = 0x000000, Silver = 0xC0C0C0;

// Plain mean of the three channels, rounded down; the top byte is ignored. Silver gives 192, black
// 0.
std::uint32_t Brightness(std::uint32_t rgb) { return ((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) / 3; }

Image Scaled(const Image& picture, int scale)
{
    if (scale == 1)
        return picture;
    // Each source pixel becomes a block of scale by scale equal pixels: at scale 2, output columns
    // 6 and 7 both read source column 3. Nothing is blended, so the result can be compared for
    // exact equality.
    Image out(picture.Width() * scale, picture.Height() * scale);
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x)
            out.Set(x, y, picture.At(x / scale, y / scale));
    return out;
}

Box ScaledBox(Box b, int scale) { return {b.x * scale, b.y * scale, b.width * scale, b.height * scale}; }

} // namespace

// The top-left corner of tray cell c1: a black outline corner in the silver
// backdrop, whose own corner lies 8 pixels up and left of it.
std::optional<Point> FindClientOrigin(const Image& shot, int scale)
{
    // The distance from the backdrop's corner at (344, 8) to cell c1 at (352, 16). The loops start
    // at m + 1 because the last test reads one pixel beyond that corner, and stop one short of the
    // far edges for the reads at x + 1 and y + 1.
    const int m = 8 * scale;
    for (int y = m + 1; y + 1 < shot.Height(); ++y)
        for (int x = m + 1; x + 1 < shot.Width(); ++x) {
            if (shot.At(x, y) != Black || shot.At(x + 1, y) != Black || shot.At(x, y + 1) != Black)
                continue;
            if (shot.At(x - 1, y) != Silver || shot.At(x, y - 1) != Silver || shot.At(x - m, y - m) != Silver ||
                shot.At(x - 1, y - 1) != Silver)
                continue;
            // Only c1 has the backdrop end 8 pixels up and left of it. For c2 at (464, 16) the
            // pixel tested here is (455, 8), still silver in the tray's top margin, so c2 is
            // passed over.
            if (shot.At(x - m - 1, y - m) == Silver || shot.At(x - m, y - m - 1) == Silver)
                continue;
            // c1 lies at client (352, 16), so stepping back by that much gives client (0, 0). At
            // scale 1 a corner found at (362, 50) gives (10, 34).
            return Point{x - 352 * scale, y - 16 * scale};
        }
    return std::nullopt;
}

Box CellBox(Side side, int k)
{
    // Cells count row by row from 1: k = 6 is row 1, column 2, which gives (220, 118) on the board
    // and (576, 128) in the tray. The board's step of 102 is one less than the cell's 103, so
    // neighbours share a line of pixels; the tray's step of 112 leaves gaps of 9.
    const int r = (k - 1) / 3, c = (k - 1) % 3;
    if (side == Side::Board)
        return {16 + 102 * c, 16 + 102 * r, Cell, Cell};
    return {352 + 112 * c, 16 + 112 * r, Cell, Cell};
}

std::string CellName(Side side, int k) { return (side == Side::Board ? "p" : "c") + std::to_string(k); }

std::optional<std::pair<Side, int>> CellAt(Point p)
{
    // Index order, so that where board cells overlap the higher index wins.
    std::optional<std::pair<Side, int>> found;
    // The search runs on after a hit, so a later cell replaces an earlier one. Point (118, 20)
    // lies on the column that p1 and p2 share and yields p2, just as Render paints it.
    for (Side side : {Side::Board, Side::Tray})
        for (int k = 1; k <= 9; ++k)
            if (CellBox(side, k).Contains(p))
                found = {side, k};
    return found;
}

namespace {

// Tile t's picture as the artwork library builds it, never changed.
const Pixels& TilePixels(int t)
{
    // Built on the first call and kept for the rest of the run. BuildTilePictures must come before
    // TilePictures is read. Entry 0 is what Render draws for an empty slot.
    static const std::array<Pixels, 10> pictures = [] {
        BuildTilePictures();
        std::array<Pixels, 10> out;
        for (std::size_t i = 0; i <= 9; ++i)
            out[i] = PixelsOf(*TilePictures[i]);
        return out;
    }();
    // A tile number outside 0 to 9 throws here; a negative one turns into a huge index and throws
    // too.
    return pictures.at(static_cast<std::size_t>(t));
}

// The screen has no alpha channel.
Image ImageOf(const Pixels& cell)
{
    Image out(CellSide, CellSide);
    for (int y = 0; y < CellSide; ++y)
        for (int x = 0; x < CellSide; ++x)
            out.Set(x, y, cell[static_cast<std::size_t>(y * CellSide + x)] & 0xFFFFFFu);
    return out;
}

} // namespace

Image Render(const Scene& scene)
{
    Image out(ClientSize.x, ClientSize.y, Black);
    // The backdrop goes down before the tiles, which then cover it except in the margins and gaps.
    out.Paste(TrayArea.Origin(), Image(TrayArea.width, TrayArea.height, Silver));
    // Index order, so that where board cells overlap the higher index lies on top.
    for (Side side : {Side::Tray, Side::Board})
        for (int k = 1; k <= 9; ++k) {
            const int t = scene.Slot(side, k);
            // Turns belong to the tile, not to the cell, so a tile keeps its turn wherever it
            // lies. An empty slot has none. The mark is added after turning and so does not turn
            // with the tile.
            Pixels picture = Turned(TilePixels(t), t ? scene.turns[static_cast<std::size_t>(t)] : 0);
            if (t && scene.IsMarked(side, k))
                picture = Marked(picture);
            out.Paste(CellBox(side, k).Origin(), ImageOf(picture));
        }
    return out;
}

namespace {

::testing::AssertionResult Compare(const Image& actual, const Image& expected, int scale)
{
    // Both pictures must have the client size times the scale, since the same boxes index both. A
    // wrong pixel on a line shared by two board cells names both of them.
    std::vector<std::string> wrong;
    auto differs = [&](Box area) {
        const Box b = ScaledBox(area, scale);
        for (int y = b.y; y < b.y + b.height; ++y)
            for (int x = b.x; x < b.x + b.width; ++x)
                if (actual.At(x, y) != expected.At(x, y))
                    return true;
        return false;
    };
    for (Side side : {Side::Board, Side::Tray})
        for (int k = 1; k <= 9; ++k)
            if (differs(CellBox(side, k)))
                wrong.push_back(CellName(side, k));
    // Asked only when every cell matches, because a wrong cell would make its whole area differ as
    // well. The nine board cells cover BoardArea completely, so what is left to find here is in
    // the tray's silver.
    if (wrong.empty() && (differs(BoardArea) || differs(TrayArea)))
        wrong.push_back("tray margins");
    if (wrong.empty())
        return ::testing::AssertionSuccess();
    std::ostringstream out;
    out << "differs in";
    for (const std::string& name : wrong)
        out << ' ' << name;
    return ::testing::AssertionFailure() << out.str();
}

} // namespace

::testing::AssertionResult SameBoardAndTray(const Image& actual, const Image& expected)
{
    // Scale 1 means the cell boxes are used as they stand, so both pictures must have the stored
    // client size.
    return Compare(actual, expected, 1);
}

std::string SaveArtifact(const Image& picture, const std::string& name)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // There is no current test outside a running one, and the prefix is then empty. Within a test
    // named Opens of suite Board, "actual" becomes Board.Opens.actual.png; saving the same name
    // again in that test gives the same path.
    const std::string prefix = test ? std::string(test->test_suite_name()) + "." + test->name() + "." : "";
    const std::string path = std::string(VORLO_E2E_OUTPUT_DIR) + "/" + prefix + name + ".png";
    picture.SavePng(path);
    return path;
}

std::string DefaultProgram()
{
    const char* chosen = std::getenv("VORLO_E2E_PROGRAM");
    // A variable that is set but empty counts as unset.
    return chosen && *chosen ? chosen : VORLO_BINARY;
}

GameScreen::GameScreen() : GameScreen(Options{}) {}

// The session is made from options_, not from the moved-from parameter. That works because
// options_ is declared before x_ and so is initialised first.
GameScreen::GameScreen(Options options) : options_(std::move(options)), x_(std::make_unique<XSession>(options_.session))
{
    // The program needs the display, so the session must exist by now. If a later step throws, the
    // destructor does not run, but the members are destroyed in reverse order, program before
    // session.
    program_ = std::make_unique<Program>(*x_, options_.program, options_.environment);
    const std::optional<Window> window = x_->WaitForWindow("Vorlo", options_.startTimeout);
    if (!window)
        throw std::runtime_error(std::string("the game's window did not appear; the game ") +
                                 (program_->Running() ? "runs" : "has exited") + ". " + x_->Report("Vorlo"));
    window_ = *window;

    std::optional<Point> origin;
    WaitUntil(
        [&] {
            // Only what lies on the screen can be read back.
            Box outer = x_->OuterGeometry(window_);
            // The sizes must be clipped before x and y change, as they use the old position. With
            // x = -10, width 700 and a screen 640 wide, the width becomes min(690, 640) - 0 = 640,
            // and only then does x become 0.
            outer.width = std::min(outer.x + outer.width, options_.session.width) - std::max(outer.x, 0);
            outer.height = std::min(outer.y + outer.height, options_.session.height) - std::max(outer.y, 0);
            outer.x = std::max(outer.x, 0);
            outer.y = std::max(outer.y, 0);
            if (outer.width <= 0 || outer.height <= 0)
                return false;
            // The position found is relative to the grab, so the clipped corner is added to get
            // root coordinates.
            if (const auto at = FindClientOrigin(x_->Grab(outer), options_.scale))
                origin = outer.Origin() + *at;
            return origin.has_value();
        },
        options_.startTimeout);
    if (!origin)
        throw std::runtime_error("the tray did not show");
    origin_ = *origin;

    // The references: the arrow over the background, then whatever differs
    // from it over a tray tile.
    const CursorImage outside = x_->Cursor();
    x_->MoveTo(Background());
    // The result is not used: if the pointer showed the arrow from the start, nothing changes and
    // the wait simply runs out.
    WaitUntil([&] { return !(x_->Cursor() == outside); }, Ms(2000));
    arrow_ = x_->Cursor();
    // Relies on the opening position, in which c1 holds a tile.
    x_->MoveTo(Centre(Side::Tray, 1));
    WaitUntil([&] { return !(x_->Cursor() == arrow_); }, Ms(5000));
    hand_ = x_->Cursor();
    x_->MoveTo(Background());
    x_->WaitForCursor(arrow_);
}

GameScreen::~GameScreen()
{
    // The game goes first, while its X server is still there.
    program_.reset();
    x_.reset();
}

Point GameScreen::ToRoot(Point client) const
{
    // With the origin at (10, 34) and scale 2, client (333, 200) becomes (676, 434).
    return {origin_.x + client.x * options_.scale, origin_.y + client.y * options_.scale};
}

Point GameScreen::Centre(Side side, int k) const
{
    const Box b = CellBox(side, k);
    return ToRoot({b.x + b.width / 2, b.y + b.height / 2});
}

Image GameScreen::GrabClient() const
{
    return x_->Grab({origin_.x, origin_.y, ClientSize.x * options_.scale, ClientSize.y * options_.scale});
}

Image GameScreen::GrabWindow() const { return x_->Grab(x_->OuterGeometry(window_)); }

void GameScreen::RightPress(Side side, int k, int times)
{
    // Every press counts, also the quick ones a toolkit reports as double clicks.
    x_->MoveTo(Centre(side, k));
    for (int i = 0; i < times; ++i) {
        x_->Press(Right);
        x_->Release(Right);
    }
}

::testing::AssertionResult GameScreen::WaitForScene(const Scene& scene, Ms timeout)
{
    const Image expected = Scaled(Render(scene), options_.scale);
    Image actual;
    // Each try overwrites actual, so the last grab remains for the report and the saved picture.
    auto matches = [&] {
        actual = GrabClient();
        return static_cast<bool>(Compare(actual, expected, options_.scale));
    };
    // The second look takes a fresh grab, so a scene that shows only for a moment does not pass.
    if (WaitUntil(matches, timeout) && matches())
        return ::testing::AssertionSuccess();
    return Compare(actual, expected, options_.scale)
           << " (screen " << SaveArtifact(actual, "actual") << ", expected " << SaveArtifact(expected, "expected")
           << ")";
}

bool GameScreen::ProbeCursor(Point from, const CursorImage& fromLook, Point at, const CursorImage& look)
{
    x_->MoveTo(from);
    // Without the expected look at the start the probe proves nothing about the target, so it
    // fails before moving there.
    if (!x_->WaitForCursor(fromLook))
        return false;
    x_->MoveTo(at);
    return x_->WaitForCursor(look, Ms(2000));
}

::testing::AssertionResult GameScreen::CursorsAre(const std::array<bool, 10>& boardHand,
                                                  const std::array<bool, 10>& trayHand)
{
    std::vector<std::pair<Side, int>> cells;
    for (Side side : {Side::Board, Side::Tray})
        for (int k = 1; k <= 9; ++k)
            cells.emplace_back(side, k);
    auto wantsHand = [&](std::pair<Side, int> cell) {
        return (cell.first == Side::Board ? boardHand : trayHand)[static_cast<std::size_t>(cell.second)];
    };
    // Hands first, each entered from the background; the first one then serves
    // as the known hand from which the arrows are entered.
    std::stable_partition(cells.begin(), cells.end(), wantsHand);
    // Set only by a hand probe that passed. With hands on all of the tray and none on the board,
    // c1 is probed first and becomes the starting point for p1 to p9. If no hand was confirmed,
    // arrows are entered from the background, where the look does not change.
    std::optional<Point> knownHand;
    std::vector<std::string> wrong;
    for (const auto& cell : cells) {
        const Point at = Centre(cell.first, cell.second);
        const bool ok = wantsHand(cell) ? ProbeCursor(Background(), arrow_, at, hand_)
                        : knownHand     ? ProbeCursor(*knownHand, hand_, at, arrow_)
                                        : ProbeCursor(Background(), arrow_, at, arrow_);
        if (!ok)
            wrong.push_back(CellName(cell.first, cell.second) + (wantsHand(cell) ? " (no hand)" : " (no arrow)"));
        else if (wantsHand(cell) && !knownHand)
            knownHand = at;
    }
    x_->MoveTo(Background());
    if (wrong.empty())
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure() << "wrong cursor over";
    for (const std::string& w : wrong)
        failure << ' ' << w;
    return failure;
}

::testing::AssertionResult GameScreen::CursorsFollow(const Scene& scene)
{
    std::array<bool, 10> board{}, tray{};
    for (int k = 1; k <= 9; ++k) {
        board[static_cast<std::size_t>(k)] = scene.Hand(Side::Board, k);
        tray[static_cast<std::size_t>(k)] = scene.Hand(Side::Tray, k);
    }
    return CursorsAre(board, tray);
}

::testing::AssertionResult GameScreen::UseLayout(const std::string& layout)
{
    const Outcome set = RunToEnd({"setxkbmap", "-display", x_->DisplayName(), "-layout", layout}, EnvironmentWith({}));
    x_->Sync();
    // A status that is absent compares unequal to 0, so a run that did not end in time fails too.
    if (set.status == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "setxkbmap -layout " << layout << " ended with status "
                                         << (set.status ? std::to_string(*set.status) : "none in time");
}

Point GameScreen::MenuCommand() const
{
    // The caption's dark text on the menu bar, between the window's inner top and the content.
    const Box inner = x_->ClientGeometry(window_);
    const Box bar{inner.x, inner.y, 200, origin_.y - inner.y};
    const Image shot = x_->Grab(bar);
    // The bounds start inside out, so the first dark pixel sets all four; right stays -1 when
    // there is none, and a fixed point near the bar's left end is used instead.
    int left = bar.width, right = -1, top = bar.height, bottom = -1;
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x)
            if (Brightness(shot.At(x, y)) < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {bar.x + 20, bar.y + bar.height / 2};
    // Middle of the dark pixels' bounding box, moved from the grab to root coordinates: dark
    // columns 8 to 41 give bar.x + 24.
    return {bar.x + (left + right) / 2, bar.y + (top + bottom) / 2};
}

Window GameScreen::OpenHelp()
{
    x_->Click(MenuCommand());
    const std::optional<Window> box = x_->WaitForWindow("Vorlo", Ms(5000), {window_});
    // 0 means that no box appeared in time; callers have to check for it.
    return box.value_or(0);
}

} // namespace e2e
