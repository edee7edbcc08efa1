// SPDX-License-Identifier: MIT
// The game on a Wayland compositor at a fractional scale: sway with its
// software renderer, its output a window on the harness's Xvfb, read back in
// device pixels by grim, with real pointer input through XTest.
#include "GameScreen.h"
#include "Spawn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QtGlobal>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {
namespace {

const char* const AppId = "io.github.vorlo.Vorlo";

struct Output {
    double scale;
    // Sizes the scale divides: elsewhere the compositor's own scale is not quite the one it announces.
    int width, height;
    // The window's size once grown to whole device pixels.
    int windowHeight;
};

// The environment without any display or platform of the harness's own.
std::vector<std::string> BaseEnvironment()
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 && entry.rfind("SWAYSOCK=", 0) != 0 &&
            entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.emplace_back(entry);
    }
    return env;
}

// Runs a command to its end and returns what it wrote on stdout.
std::string Capture(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = Spawn(args, env, Streams{Discarded, pipe[1], Discarded});
    close(pipe[1]);
    std::string out;
    char buffer[65536];
    for (ssize_t n; (n = read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

XSession::Options Screen(const Output& output)
{
    XSession::Options options;
    // Larger than the output, so that the pointer enters it from outside.
    options.width = output.width + 200;
    options.height = output.height + 200;
    return options;
}

class Sway {
public:
    Sway(XSession& x, const Output& output) : x_(x)
    {
        char dir[] = "/tmp/vorlo-sway-XXXXXX";
        if (!mkdtemp(dir))
            throw std::runtime_error("mkdtemp failed");
        runtime_ = dir;
        std::ofstream(runtime_ + "/config") << "output X11-1 mode " << output.width << "x" << output.height
                                            << " scale " << output.scale << " position 0 0\n"
                                            << "xwayland disable\ndefault_border none\ndefault_floating_border none\n"
                                            << "for_window [app_id=\"" << AppId
                                            << "\"] floating enable, move position 0 0\n";
        env_ = BaseEnvironment();
        env_.push_back("XDG_RUNTIME_DIR=" + runtime_);
        std::vector<std::string> swayEnv = env_;
        for (const char* e : {"WLR_BACKENDS=x11", "WLR_RENDERER=pixman"})
            swayEnv.emplace_back(e);
        swayEnv.push_back("DISPLAY=" + x.DisplayName());
        const int log = open((runtime_ + "/sway.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_ = Spawn({"sway", "-c", runtime_ + "/config"}, swayEnv, Streams{Discarded, log, log});
        close(log);
        const bool up = WaitUntil(
            [&] {
                for (const auto& entry : std::filesystem::directory_iterator(runtime_)) {
                    const std::string name = entry.path().filename();
                    if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
                        display_ = name;
                    if (name.rfind("sway-ipc.", 0) == 0)
                        ipc_ = entry.path();
                }
                return !display_.empty() && !ipc_.empty();
            },
            Ms(10000));
        if (!up)
            throw std::runtime_error("sway did not start");
        env_.push_back("WAYLAND_DISPLAY=" + display_);
        env_.push_back("SWAYSOCK=" + ipc_);
        // Sway's output is a window of its own at the screen's corner, without a window manager.
        const bool shown = WaitUntil(
            [&] {
                return Swaymsg({"-t", "get_outputs"}).find("\"width\": " + std::to_string(output.width)) !=
                       std::string::npos;
            },
            Ms(10000), Ms(100));
        if (!shown)
            throw std::runtime_error("sway's output did not show");
        outside_ = {output.width + 100, output.height + 100};
    }
    ~Sway()
    {
        StopChild(pid_);
        std::error_code ignored;
        std::filesystem::remove_all(runtime_, ignored);
    }
    Sway(const Sway&) = delete;
    Sway& operator=(const Sway&) = delete;

    const std::vector<std::string>& Environment() const { return env_; }
    std::string Swaymsg(std::vector<std::string> args) const
    {
        args.insert(args.begin(), "swaymsg");
        return Capture(args, env_);
    }

    // The game's window in logical pixels, once sway has mapped it.
    std::optional<QRect> Window() const
    {
        const QJsonDocument tree = QJsonDocument::fromJson(QByteArray::fromStdString(Swaymsg({"-t", "get_tree"})));
        std::optional<QRect> found;
        auto walk = [&](auto&& self, const QJsonObject& node) -> void {
            if (node.value("app_id").toString() == QLatin1String(AppId)) {
                const QJsonObject r = node.value("rect").toObject();
                found = QRect(r.value("x").toInt(), r.value("y").toInt(), r.value("width").toInt(),
                              r.value("height").toInt());
            }
            for (const char* key : {"nodes", "floating_nodes"})
                for (const QJsonValue& child : node.value(key).toArray())
                    self(self, child.toObject());
        };
        walk(walk, tree.object());
        return found;
    }

    // The output in device pixels.
    Image Shot() const
    {
        const std::string ppm = Capture({"grim", "-t", "ppm", "-"}, env_);
        std::istringstream in(ppm);
        std::string magic;
        int width = 0, height = 0, max = 0;
        in >> magic >> width >> height >> max;
        in.get();
        Image shot(std::max(width, 0), std::max(height, 0));
        const std::size_t start = static_cast<std::size_t>(in.tellg());
        if (magic != "P6" || max != 255 || ppm.size() < start + static_cast<std::size_t>(width) * height * 3)
            return Image();
        const auto* p = reinterpret_cast<const unsigned char*>(ppm.data() + start);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, p += 3)
                shot.Set(x, y, static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]);
        return shot;
    }

    // A left click with the pointer on the output's device pixel `at`, come from outside the output.
    void Click(Point at)
    {
        x_.MoveTo(outside_);
        x_.Click(at);
    }

private:
    XSession& x_;
    Point outside_;
    std::string runtime_, display_, ipc_;
    std::vector<std::string> env_;
    pid_t pid_ = -1;
};

// Where a control of `size` at window point (x, y) lies in device pixels, and
// which of its picture's pixels each device pixel shows: each edge on the
// nearest device pixel edge, each device pixel the picture pixel under its centre.
struct Placed {
    int left, top, width, height;
    static int From(int i, int pixels, int device) { return static_cast<int>((2LL * i + 1) * pixels / (2LL * device)); }
};

Placed Place(double scale, int x, int y, int size)
{
    const auto edge = [&](int at) { return static_cast<int>(std::lround(at * scale)); };
    return {edge(x), edge(y), edge(x + size) - edge(x), edge(y + size) - edge(y)};
}

// The game on sway: its window at the output's corner, the client area `top` logical pixels down.
struct FractionalGame {
    Output output;
    XSession x{Screen(output)};
    Sway sway{x, output};
    std::string stderrFile;
    pid_t game = -1;
    QRect window;
    int top = 0;

    FractionalGame(const Output& o, std::vector<std::string> environment) : output(o)
    {
        stderrFile = VORLO_DESKTOP_OUTPUT_DIR "/fractional_" + std::to_string(std::lround(o.scale * 100)) + ".stderr";
        std::vector<std::string> env = sway.Environment();
        env.emplace_back("QT_QPA_PLATFORM=wayland");
        env.insert(env.end(), environment.begin(), environment.end());
        const int err = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        game = Spawn({DefaultProgram()}, env, Streams{Discarded, Discarded, err});
        close(err);
        // Shown once the board's top-left corner is drawn where the window's size is final.
        std::optional<int> found;
        WaitUntil(
            [&] {
                const std::optional<QRect> w = sway.Window();
                if (!w || w->height() != output.windowHeight)
                    return false;
                window = *w;
                found = BoardTop(sway.Shot());
                return found.has_value();
            },
            Ms(20000), Ms(100));
        if (!found)
            throw std::runtime_error("the game's window did not show");
        top = static_cast<int>(std::lround(*found / output.scale)) - BoardArea.y;
    }
    ~FractionalGame() { StopChild(game); }

    // The device row of the board's top outline: black down its left column and along its top.
    std::optional<int> BoardTop(const Image& shot) const
    {
        const int x = static_cast<int>(std::lround(BoardArea.x * output.scale));
        for (int y = 1; y + 100 < shot.Height(); ++y)
            if (shot.At(x, y) == 0 && shot.At(x, y + 100) == 0 && shot.At(x + 100, y) == 0 &&
                shot.At(x, y - 1) != 0)
                return y;
        return std::nullopt;
    }

    Placed PlaceOf(Side side, int k) const
    {
        const Box b = CellBox(side, k);
        return Place(output.scale, b.x, top + b.y, b.width);
    }

    // The board and tray in device pixels, with a mask of the pixels they cover.
    Image Expected(const Scene& scene, std::vector<bool>& covered) const
    {
        const Image client = Render(scene);
        const int width = static_cast<int>(std::lround(window.width() * output.scale));
        const int height = static_cast<int>(std::lround(window.height() * output.scale));
        Image out(width, height);
        covered.assign(static_cast<std::size_t>(width) * height, false);
        auto paint = [&](const Placed& p, const Image& picture, bool solid) {
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                    const std::uint32_t c =
                        solid ? picture.At(0, 0)
                              : picture.At(Placed::From(x, picture.Width(), p.width),
                                           Placed::From(y, picture.Height(), p.height));
                    out.Set(p.left + x, p.top + y, c);
                    covered[static_cast<std::size_t>(p.top + y) * width + p.left + x] = true;
                }
        };
        // The tray's backdrop is plain silver; the cells lie over it in the order they were made.
        paint(Place(output.scale, TrayArea.x, top + TrayArea.y, TrayArea.width), Image(1, 1, 0xC0C0C0), true);
        for (Side side : {Side::Tray, Side::Board})
            for (int k = 1; k <= 9; ++k)
                paint(PlaceOf(side, k), client.Crop(CellBox(side, k)), false);
        return out;
    }

    ::testing::AssertionResult Shows(const Scene& scene, Ms timeout = Ms(5000)) const
    {
        std::vector<bool> covered;
        const Image expected = Expected(scene, covered);
        Image shot;
        int wrong = 0;
        Point first;
        auto matches = [&] {
            shot = sway.Shot();
            wrong = 0;
            for (int y = 0; y < expected.Height(); ++y)
                for (int x = 0; x < expected.Width(); ++x)
                    if (covered[static_cast<std::size_t>(y) * expected.Width() + x] &&
                        (!shot.Contains({x, y}) || shot.At(x, y) != expected.At(x, y)) && wrong++ == 0)
                        first = {x, y};
            return wrong == 0;
        };
        if (WaitUntil(matches, timeout, Ms(50)))
            return ::testing::AssertionSuccess();
        std::string name = "fractional" + std::to_string(std::lround(output.scale * 100));
        return ::testing::AssertionFailure() << wrong << " device pixels differ, the first at (" << first.x << ", "
                                             << first.y << ") (screen " << SaveArtifact(shot, name)
                                             << ", expected " << SaveArtifact(expected, name + ".expected") << ")";
    }
};

std::string Contents(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ExpectSharpAndPlayable(const Output& output, std::vector<std::string> environment = {})
{
    if (QT_VERSION < QT_VERSION_CHECK(6, 5, 0))
        GTEST_SKIP() << "Qt " << qVersion() << " has no fractional scale on Wayland; it rounds the compositor's";
    FractionalGame game(output, std::move(environment));
    const double s = output.scale;

    // The window's size in whole device pixels, the least it can grow to.
    EXPECT_EQ(game.window.width(), 708);
    EXPECT_EQ(game.window.height(), output.windowHeight);
    const Image opening = game.sway.Shot();
    EXPECT_EQ(game.window.height() * s, std::round(game.window.height() * s));
    EXPECT_EQ(opening.Width(), output.width);

    Scene scene = Scene::Opening();
    EXPECT_TRUE(game.Shows(scene));

    // Below the menu bar only the pictures' colours and the window's own.
    const Image client = Render(scene);
    std::set<std::uint32_t> allowed;
    for (int y = 0; y < client.Height(); ++y)
        for (int x = 0; x < client.Width(); ++x)
            allowed.insert(client.At(x, y));
    const int top = static_cast<int>(std::lround(game.top * s));
    allowed.insert(opening.At(static_cast<int>(std::lround(333 * s)), top + static_cast<int>(std::lround(340 * s))));
    std::set<std::uint32_t> others;
    const int width = static_cast<int>(std::lround(game.window.width() * s));
    const int height = static_cast<int>(std::lround(game.window.height() * s));
    for (int y = top; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!allowed.count(opening.At(x, y)))
                others.insert(opening.At(x, y));
    EXPECT_TRUE(others.empty()) << others.size() << " colours that no picture holds";

    // Every tile is square within one device pixel, its outline along its top and left;
    // the tray's, whose places the scale keeps whole, all alike.
    std::set<std::pair<int, int>> traySizes;
    for (Side side : {Side::Tray, Side::Board})
        for (int k = 1; k <= 9; ++k) {
            const Placed p = game.PlaceOf(side, k);
            int across = 0, down = 0;
            while (opening.At(p.left + across, p.top) == 0)
                ++across;
            while (opening.At(p.left, p.top + down) == 0)
                ++down;
            // Board cells share their last column and row with the next cell's outline.
            if (side == Side::Tray || k % 3 == 0) {
                EXPECT_EQ(across, p.width) << CellName(side, k);
            }
            if (side == Side::Tray || k > 6) {
                EXPECT_EQ(down, p.height) << CellName(side, k);
            }
            EXPECT_LE(std::abs(p.width - p.height), 1) << CellName(side, k);
            EXPECT_LE(std::abs(p.width - Cell * s), 1) << CellName(side, k);
            if (side == Side::Tray)
                traySizes.insert({across, down});
        }
    EXPECT_EQ(traySizes.size(), 1u);

    // A press on a tile's first and last device pixels reaches it, one beside them does not.
    int k = 1;
    while (scene.tray[static_cast<std::size_t>(k)] == 0)
        ++k;
    const Placed p = game.PlaceOf(Side::Tray, k);
    const int mx = p.left + p.width / 2, my = p.top + p.height / 2;
    struct Edge {
        const char* name;
        Point at;
        bool inside;
    };
    const Edge edges[] = {
        {"first column", {p.left, my}, true},        {"last column", {p.left + p.width - 1, my}, true},
        {"first row", {mx, p.top}, true},            {"last row", {mx, p.top + p.height - 1}, true},
        {"column before", {p.left - 1, my}, false},  {"column after", {p.left + p.width, my}, false},
        {"row above", {mx, p.top - 1}, false},       {"row below", {mx, p.top + p.height}, false},
    };
    for (const Edge& edge : edges) {
        SCOPED_TRACE(edge.name);
        game.sway.Click(edge.at);
        if (edge.inside) {
            scene.Select(Side::Tray, k);
            EXPECT_TRUE(game.Shows(scene));
            game.sway.Click({mx, my});
            scene.Deselect();
        } else {
            std::this_thread::sleep_for(Ms(300));
        }
        EXPECT_TRUE(game.Shows(scene));
    }
    // Onto the board by the last device column of its last cell.
    const Placed p3 = game.PlaceOf(Side::Board, 3);
    game.sway.Click({mx, my});
    game.sway.Click({p3.left + p3.width - 1, p3.top + p3.height / 2});
    scene.Move(Side::Tray, k, Side::Board, 3);
    EXPECT_TRUE(game.Shows(scene));

    // The focus ring on the focused cell's device pixels: two bands as wide on every side.
    // Keys reach sway while the pointer is over its output: there is no window manager on the X screen.
    game.x.MoveTo({static_cast<int>(std::lround(333 * s)), static_cast<int>(std::lround((game.top + 200) * s))});
    game.x.Key(XK_Right);
    const int band = static_cast<int>(std::lround(2 * s));
    // From p3, where the last click left the focus, to the tray's first cell.
    const Placed f = game.PlaceOf(Side::Tray, 1);
    auto ringShown = [&](const Image& shot) {
        const Point mid{f.left + f.width / 2, f.top + f.height / 2};
        // From each edge inwards: the light band, then the dark one.
        const std::array<std::pair<Point, Point>, 4> sides = {{{{mid.x, f.top}, {0, 1}},
                                                             {{mid.x, f.top + f.height - 1}, {0, -1}},
                                                             {{f.left, mid.y}, {1, 0}},
                                                             {{f.left + f.width - 1, mid.y}, {-1, 0}}}};
        for (const auto& [from, step] : sides)
            for (int i = 0; i < 2 * band; ++i) {
                const Point at{from.x + step.x * i, from.y + step.y * i};
                if (shot.At(at) != (i < band ? 0xFFFFFFu : 0u))
                    return false;
            }
        return true;
    };
    Image ring;
    EXPECT_TRUE(WaitUntil([&] { return ringShown(ring = game.sway.Shot()); }))
        << SaveArtifact(ring, "fractional_ring");

    // The marks lie on the discs' device pixels only.
    const Image before = game.sway.Shot();
    game.x.Key(XK_c);
    Image marked;
    WaitUntil([&] { return !((marked = game.sway.Shot()) == before); });
    int marks = 0, astray = 0;
    for (Side side : {Side::Tray, Side::Board})
        for (int k = 1; k <= 9; ++k) {
            const Placed p = game.PlaceOf(side, k);
            for (int y = p.top; y < p.top + p.height; ++y)
                for (int x = p.left; x < p.left + p.width; ++x)
                    if (marked.At(x, y) != before.At(x, y)) {
                        ++marks;
                        // On a disc, not on the tile's white around it.
                        astray += before.At(x, y) == 0xFFFFFFu;
                    }
        }
    EXPECT_GT(marks, 0);
    EXPECT_EQ(astray, 0) << SaveArtifact(marked, "fractional_marks");

    // Nothing on stderr: no rounding policy, no stale scale.
    EXPECT_EQ(Contents(game.stderrFile), "");
}

TEST(Fractional, AtOneAndAQuarterEveryPicturePixelIsWholeDevicePixels)
{
    ExpectSharpAndPlayable({1.25, 1600, 1000, 420});
}

TEST(Fractional, AtOneAndAHalfEveryPicturePixelIsWholeDevicePixels)
{
    // A policy set from outside changes nothing and costs no line.
    ExpectSharpAndPlayable({1.5, 1800, 1200, 418}, {"QT_SCALE_FACTOR_ROUNDING_POLICY=Round"});
}

TEST(Fractional, AtOneAndThreeQuartersEveryPicturePixelIsWholeDevicePixels)
{
    ExpectSharpAndPlayable({1.75, 1792, 1120, 420}, {"QT_SCALE_FACTOR_ROUNDING_POLICY=PassThrough"});
}

} // namespace
} // namespace e2e
