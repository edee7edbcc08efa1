// SPDX-License-Identifier: MIT
// The test's own Wayland compositor: an xdg shell, one output, one seat with a
// touch screen, and every toplevel's latest shared-memory buffer kept as a picture.
#include "TouchScreen.h"

#include "TempDirectory.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWaylandBufferRef>
#include <QWaylandClient>
#include <QWaylandCompositor>
#include <QWaylandOutput>
#include <QWaylandSeat>
#include <QWaylandSurface>
#include <QWaylandView>
#include <QWaylandXdgShell>
#include <QWindow>

#include <fstream>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace e2e {

namespace {

// The compositor listens under this name and the game is given it as WAYLAND_DISPLAY, so both must
// use this one constant.
constexpr const char* Socket = "vorlo-touch";

Image ImageOf(const QImage& picture)
{
    // After this conversion each pixel is one 32-bit QRgb, which the cast below relies on. The
    // mask then drops the top byte: 0xFF102030 becomes 0x102030.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    Image out(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            out.Set(x, y, line[x] & 0xFFFFFFu);
    }
    return out;
}

} // namespace

// One toplevel of the client and what it last showed.
struct Toplevel {
    // Both pointers go null when the surface is destroyed, while the entry and its last picture
    // stay.
    QWaylandXdgToplevel* toplevel = nullptr;
    QWaylandSurface* surface = nullptr;
    std::unique_ptr<QWaylandView> view;
    QImage picture;
};

struct TouchScreen::Impl {
    // Declared first because runtime is initialised from its path, and so destroyed last, after
    // the compositor and the game that use the directory.
    const TempDirectory dir{"vorlo-touch"};
    const std::string runtime = dir.Path();
    QWindow window;
    std::unique_ptr<QWaylandCompositor> compositor;
    QWaylandXdgShell* shell = nullptr;
    std::vector<std::unique_ptr<Toplevel>> toplevels;
    QTimer tick;
    std::unique_ptr<Program> game;
    std::string errors;

    // Takes a snapshot of the game's standard error. GameErrors returns the latest one, so it
    // stays empty until Vanish or Close has run.
    void ReadErrors()
    {
        std::ifstream in(runtime + "/game.err");
        std::stringstream text;
        text << in.rdbuf();
        errors = text.str();
    }

    // The first toplevel created counts as the main window. Entries are never removed singly, so
    // it keeps index 0 even after its surface is gone.
    Toplevel* Main() const { return toplevels.empty() ? nullptr : toplevels.front().get(); }
    // The newest toplevel after the main window that shows something.
    Toplevel* Box() const
    {
        // Counts down and stops before index 0, the main window: with three toplevels it looks at
        // 2, then 1. With none, the test 0 > 1 fails at once.
        for (std::size_t i = toplevels.size(); i-- > 1;)
            if (toplevels[i]->surface && toplevels[i]->surface->hasContent() && !toplevels[i]->picture.isNull())
                return toplevels[i].get();
        return nullptr;
    }

    void Watch(QWaylandXdgToplevel* toplevel, QWaylandXdgSurface* xdg)
    {
        auto top = std::make_unique<Toplevel>();
        // The handlers below keep this raw pointer. It stays valid as the vector grows, because
        // only the unique_ptr moves and not the Toplevel it owns.
        Toplevel* t = top.get();
        t->toplevel = toplevel;
        t->surface = xdg->surface();
        t->view = std::make_unique<QWaylandView>();
        t->view->setSurface(t->surface);
        t->view->setOutput(compositor->defaultOutput());
        QObject::connect(t->surface, &QWaylandSurface::redraw, [t] {
            // Makes the newly committed buffer the current one, so it has to come before
            // currentBuffer.
            t->view->advance();
            const QWaylandBufferRef buffer = t->view->currentBuffer();
            if (buffer.hasBuffer() && buffer.isSharedMemory())
                t->picture = buffer.image().copy();
            // A client waits for its frame callbacks before it draws again. Without these two
            // calls the game could stall after its first picture.
            t->surface->frameStarted();
            t->surface->sendFrameCallbacks();
        });
        QObject::connect(t->surface, &QWaylandSurface::surfaceDestroyed, [t] {
            // The view goes with its surface, and the null pointers make Box, Send and Close pass
            // this entry over.
            t->view.reset();
            t->surface = nullptr;
            t->toplevel = nullptr;
        });
        toplevels.push_back(std::move(top));
        // An xdg client may not attach a buffer before its first configure, so without this no
        // window would appear. Size 0 by 0 leaves the choice of size to the client.
        toplevel->sendConfigure(QSize(0, 0), QList<QWaylandXdgToplevel::State>{QWaylandXdgToplevel::ActivatedState});
        // Only the main window takes the focus on arrival; later toplevels get it when Key is
        // called for them.
        if (toplevels.size() == 1)
            compositor->defaultSeat()->setKeyboardFocus(t->surface);
    }
};

TouchScreen::TouchScreen() : impl_(std::make_unique<Impl>())
{
    // The compositor makes its socket in the runtime directory named here.
    setenv("XDG_RUNTIME_DIR", impl_->runtime.c_str(), 1);

    impl_->window.resize(1280, 1024);
    impl_->compositor = std::make_unique<QWaylandCompositor>();
    impl_->compositor->setSocketName(Socket);
    // Shared memory only: the offscreen platform has no graphics to share buffers through.
    impl_->compositor->setUseHardwareIntegrationExtension(false);
    impl_->shell = new QWaylandXdgShell(impl_->compositor.get());
    QObject::connect(impl_->shell, &QWaylandXdgShell::toplevelCreated,
                     [this](QWaylandXdgToplevel* toplevel, QWaylandXdgSurface* xdg) { impl_->Watch(toplevel, xdg); });
    // The socket name and the buffer setting above have to be in place before this call, which
    // opens the socket.
    impl_->compositor->create();
    auto* output = new QWaylandOutput(impl_->compositor.get(), &impl_->window);
    // The refresh rate is in millihertz, so 60000 is 60 Hz.
    const QWaylandOutputMode mode(QSize(1280, 1024), 60000);
    output->addMode(mode, true);
    output->setCurrentMode(mode);
    // Nothing is connected to this timer. Its timeouts wake the event loop about every 5 ms, so
    // Serve, which blocks until an event comes, returns and WaitUntil can look again.
    impl_->tick.start(5);

    const std::vector<std::string> env = EnvironmentWith(
        {"XDG_RUNTIME_DIR=" + impl_->runtime, std::string("WAYLAND_DISPLAY=") + Socket, "QT_QPA_PLATFORM=wayland"},
        {"DISPLAY"});
    impl_->game = std::make_unique<Program>(std::vector<std::string>{DefaultProgram()}, env, impl_->runtime + "/game.err");

    std::optional<Point> origin;
    // Early pictures may not yet show the client area, so the search is repeated on the latest
    // one. If the game exits, the wait ends with origin still empty and takes the same path as a
    // timeout.
    WaitUntil([&] {
        if (Status())
            return true;
        const Toplevel* main = impl_->Main();
        if (main && !main->picture.isNull())
            origin = FindClientOrigin(ImageOf(main->picture));
        return origin.has_value();
    }, Ms(30000), Serving());
    if (!origin) {
        impl_->ReadErrors();
        throw std::runtime_error("the game's window did not show:\n" + impl_->errors);
    }
    origin_ = *origin;
}

TouchScreen::~TouchScreen()
{
    if (impl_->game && impl_->game->Running())
        kill(impl_->game->Pid(), SIGKILL);
    // The game goes first, so that its connection closes and the wait below can see the client
    // list become empty. After Vanish there is no compositor, and that wait is skipped.
    impl_->game.reset();
    // The compositor frees a client's buffers only as it sees the client go.
    if (impl_->compositor)
        WaitUntil([&] { return impl_->compositor->clients().isEmpty(); }, Ms(5000), Serving());
    // The views refer to the compositor's surfaces and output, so they are destroyed before it.
    impl_->toplevels.clear();
    impl_->compositor.reset();
}

void TouchScreen::Serve() { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); }

// A zero wait makes this a poll: it gives nothing while the game runs.
std::optional<int> TouchScreen::Status() { return impl_->game->WaitForExit(Ms(0)); }

void TouchScreen::For(Ms time)
{
    const auto end = std::chrono::steady_clock::now() + time;
    // The extra second keeps WaitUntil's own limit behind the end time, so it is the clock test
    // that ends the wait.
    WaitUntil([&] { return std::chrono::steady_clock::now() >= end; }, time + Ms(1000), Serving());
}

Image TouchScreen::Window() const
{
    const Toplevel* main = impl_->Main();
    return main ? ImageOf(main->picture) : Image();
}

Image TouchScreen::Client() const { return Window().Crop({origin_.x, origin_.y, ClientSize.x, ClientSize.y}); }

Point TouchScreen::Centre(Side side, int k) const
{
    // CellBox counts from the client area's corner, and adding origin_ turns that into surface
    // coordinates, as Send expects. Halves round down: a cell 51 wide gives 25.
    const Box b = CellBox(side, k);
    return origin_ + Point{b.x + b.width / 2, b.y + b.height / 2};
}

std::optional<Image> TouchScreen::HelpBox() const
{
    const Toplevel* box = impl_->Box();
    if (!box)
        return std::nullopt;
    return ImageOf(box->picture);
}

std::optional<Point> TouchScreen::OkButton() const
{
    const std::optional<Image> box = HelpBox();
    if (!box || box->Width() < 10 || box->Height() < 10)
        return std::nullopt;
    // The button sits alone, centred, on the box's last row: up from the
    // bottom edge through the margin to the button's own edge.
    const int x = box->Width() / 2;
    // For a box 200 by 100, the background is sampled at (100, 97). If the first different pixel
    // going up is at y 88, the button's lower edge, the result is (100, 80), inside the button.
    const std::uint32_t background = box->At(x, box->Height() - 3);
    for (int y = box->Height() - 3; y > 0; --y)
        if (box->At(x, y) != background)
            return Point{x, y - 8};
    return std::nullopt;
}

namespace {

// Accepts null, so what Main and Box return can be passed straight in.
QWaylandSurface* SurfaceOf(const Toplevel* top) { return top ? top->surface : nullptr; }

} // namespace

void TouchScreen::Send(int id, Point at, bool box, Qt::TouchPointState state)
{
    // With no such window, or once its surface is gone, the touch is dropped without a word; a
    // test notices only by what the game then shows.
    QWaylandSurface* surface = SurfaceOf(box ? impl_->Box() : impl_->Main());
    if (!surface)
        return;
    QWaylandSeat* seat = impl_->compositor->defaultSeat();
    seat->sendTouchPointEvent(surface, id, QPointF(at.x, at.y), state);
    seat->sendTouchFrameEvent(surface->client());
}

void TouchScreen::Down(int id, Point at, bool box) { Send(id, at, box, Qt::TouchPointPressed); }
void TouchScreen::MoveTo(int id, Point at, bool box) { Send(id, at, box, Qt::TouchPointMoved); }
void TouchScreen::Up(int id, Point at, bool box) { Send(id, at, box, Qt::TouchPointReleased); }

void TouchScreen::Cancel()
{
    // A cancel ends the whole touch sequence for the client, so it takes no finger id.
    if (QWaylandSurface* surface = SurfaceOf(impl_->Main()))
        impl_->compositor->defaultSeat()->sendTouchCancelEvent(surface->client());
}

void TouchScreen::Key(unsigned code, bool box)
{
    QWaylandSeat* seat = impl_->compositor->defaultSeat();
    // The focus stays where this puts it until the next call, so each key names its own window.
    seat->setKeyboardFocus(SurfaceOf(box ? impl_->Box() : impl_->Main()));
    // The seat takes codes in the keymap's numbering, 8 above evdev's.
    seat->sendKeyPressEvent(code + 8);
    seat->sendKeyReleaseEvent(code + 8);
}

void TouchScreen::Tap(Point at, bool box)
{
    // The compositor does not run between the two events, so the finger does not rest as it does
    // in TouchGame::Hold.
    Down(0, at, box);
    Up(0, at, box);
}

::testing::AssertionResult TouchScreen::Shows(const Scene& scene, Ms timeout)
{
    const Image expected = Render(scene);
    // A game that has ended never passes, even if its last picture matches the scene.
    if (WaitUntil([&] { return !Status() && SameBoardAndTray(Client(), expected); }, timeout, Serving()))
        return ::testing::AssertionSuccess();
    if (const std::optional<int> status = Status())
        return ::testing::AssertionFailure() << "the game ended with status " << *status;
    // Compares once more to have the difference in the message. A picture that arrived in the last
    // moment can still pass here.
    return SameBoardAndTray(Client(), expected) << "; saved as " << SaveArtifact(Client(), "client");
}

// Leaves neither toplevels nor compositor: Window then gives an empty image, and Key must not be
// called.
std::optional<int> TouchScreen::Vanish(Ms timeout)
{
    // Each connection closes as the compositor's would when it dies.
    for (QWaylandClient* client : impl_->compositor->clients())
        client->close();
    impl_->toplevels.clear();
    impl_->compositor.reset();
    // No Serving here, since there is no compositor left to run.
    const std::optional<int> status = impl_->game->WaitForExit(timeout);
    impl_->ReadErrors();
    return status;
}

std::optional<int> TouchScreen::Close(Ms timeout)
{
    // The request a compositor's close button sends.
    if (impl_->Main() && impl_->Main()->toplevel)
        impl_->Main()->toplevel->sendClose();
    // The close request reaches the game only while the compositor runs, so the wait serves it. If
    // the game is still running at the timeout, the result is empty.
    WaitUntil([&] { return Status().has_value(); }, timeout, Serving());
    impl_->ReadErrors();
    return Status();
}

std::string TouchScreen::GameErrors() const { return impl_->errors; }

int TouchScreen::GameSignal() const { return impl_->game->Signal(); }

bool TouchScreen::GameRunning() { return impl_->game->Running(); }

} // namespace e2e
