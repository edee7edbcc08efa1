// SPDX-License-Identifier: MIT
// Xvfb start-up and shut-down, XTest input, XFixes cursor and screen read-back.
#include "XSession.h"

#include "SessionBus.h"
#include "Spawn.h"
#include "TempDirectory.h"

// Qt first: Xlib's macros would break its headers.
#include <QImage>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace {

// Windows come and go while they are being looked at; a failed request is
// answered by the call that made it, never by ending the process.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// A property's 32-bit items, which Xlib hands over as longs.
std::vector<unsigned long> LongProperty(Display* display, Window window, const char* name, Atom type)
{
    std::vector<unsigned long> out;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A property that is missing, of another type or on a vanished window gives an empty vector,
    // which callers read as "not set". The length of 1024 counts 32-bit units, so at most 1024
    // items come back.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (format == 32)
            out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
        XFree(data);
    }
    return out;
}

// A window manager puts WM_STATE on the client windows it manages and not on its own frames, so
// the property tells a program's window from the decoration round it.
bool HasWmState(Display* display, Window window)
{
    return !LongProperty(display, window, "WM_STATE", XInternAtom(display, "WM_STATE", False)).empty();
}

// IsViewable asks for more than being mapped: all ancestors must be mapped too. A window that is
// already gone counts as not viewable.
bool Viewable(Display* display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// The children come in stacking order, bottom first. Xlib allocates the list, so it is copied and
// freed here. A window that has vanished gives an empty result.
std::vector<Window> ChildrenOf(Display* display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children) {
        out.assign(children, children + count);
        XFree(children);
    }
    return out;
}

// The client window a window manager's frame holds, if any.
std::optional<Window> ClientIn(Display* display, Window frame, int depth = 0)
{
    if (HasWmState(display, frame))
        return frame;
    // The frame has depth 0. A window five levels down is still tested for WM_STATE above, but its
    // children are not searched, which bounds the number of requests in a deep window tree.
    if (depth > 4)
        return std::nullopt;
    for (Window child : ChildrenOf(display, frame))
        if (Viewable(display, child))
            if (const auto client = ClientIn(display, child, depth + 1))
                return client;
    return std::nullopt;
}

std::string Hex(Window window)
{
    std::ostringstream out;
    out << "0x" << std::hex << window;
    return out.str();
}

// Openbox's own configuration, but for a title font three times the usual size.
const char TallTitleOpenbox[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme>
    <name>Clearlooks</name>
    <font place="ActiveWindow"><name>sans</name><size>26</size></font>
    <font place="InactiveWindow"><name>sans</name><size>26</size></font>
  </theme>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
</openbox_config>
)";

// An Xlib error handler receives no pointer of the caller's, so the error code travels through
// this variable. KeyIsBound clears it before its request and reads it after a sync.
int lastXError = 0;
int RecordXError(Display*, XErrorEvent* error)
{
    lastXError = error->error_code;
    return 0;
}

// Whether another client holds the key on the root window: then the server
// refuses it to anyone else.
bool KeyIsBound(Display* display, KeySym key, unsigned modifiers)
{
    const KeyCode code = XKeysymToKeycode(display, key);
    const Window root = DefaultRootWindow(display);
    // Errors from earlier requests are flushed out to the old handler first, so that they cannot
    // be mistaken for the answer to the grab.
    XSync(display, False);
    lastXError = 0;
    auto* previous = XSetErrorHandler(RecordXError);
    XGrabKey(display, code, modifiers, root, False, GrabModeAsync, GrabModeAsync);
    // Requests are only queued by Xlib, and an error arrives later. The sync waits until the
    // server has dealt with the grab, so lastXError is final when it is read.
    XSync(display, False);
    const bool taken = lastXError == BadAccess;
    // A grab that succeeded is given back at once. If it were kept, the manager that is still
    // starting would be refused the very key this test waits for it to take.
    if (!lastXError)
        XUngrabKey(display, code, modifiers, root);
    XSync(display, False);
    XSetErrorHandler(previous);
    return taken;
}

// Xfwm4 reads its settings through its settings service, and KWin takes its
// key bindings from another; both are started on demand by a session bus.
bool NeedsABus(WindowManager manager) { return manager == WindowManager::Xfwm4 || manager == WindowManager::KWin; }

// Plasma 5's key binding service comes with an activation file; Plasma 6's has
// none, since its session starts the service itself. Where the system has
// none, the manager's bus finds one in the manager's private data home.
void ProvideKeyBindingService(const std::string& dataHome)
{
    const std::string file = "/dbus-1/services/org.kde.kglobalaccel.service";
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An unset or empty variable falls back to the two standard data folders. The first folder
    // that holds the activation file ends the search, and nothing is written then.
    std::istringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty() && std::filesystem::exists(dir + file))
            return;
    if (std::string_view(VORLO_KGLOBALACCELD).empty())
        throw std::runtime_error("kwin-x11 cannot bind its keys: no activation file for org.kde.kglobalaccel, and "
                                 "no kglobalacceld was found when the tests were configured");
    std::filesystem::create_directories(dataHome + "/dbus-1/services");
    std::ofstream(dataHome + file) << "[D-BUS Service]\nName=org.kde.kglobalaccel\nExec=" VORLO_KGLOBALACCELD "\n";
}

} // namespace

// These names serve both in messages and as the values WindowManagerFromEnvironment accepts, so a
// change here also changes what VORLO_E2E_WM has to be set to.
std::string NameOf(WindowManager manager)
{
    switch (manager) {
    case WindowManager::Absent:
        return "none";
    case WindowManager::Openbox:
        return "openbox";
    case WindowManager::OpenboxTallTitle:
        return "openbox-tall";
    case WindowManager::Metacity:
        return "metacity";
    case WindowManager::IceWM:
        return "icewm";
    case WindowManager::Xfwm4:
        return "xfwm4";
    case WindowManager::Marco:
        return "marco";
    case WindowManager::Fluxbox:
        return "fluxbox";
    case WindowManager::KWin:
        return "kwin-x11";
    }
    return "?";
}

WindowManager WindowManagerFromEnvironment()
{
    const char* chosen = std::getenv("VORLO_E2E_WM");
    const std::string name = chosen ? chosen : "";
    // A new manager has to be added to this list as well as to NameOf, or its name is refused as
    // unknown. An unset variable, an empty one and "none" all give Absent; any other unmatched
    // name throws, so that a misspelling does not quietly run the tests without a manager.
    for (WindowManager m : {WindowManager::Openbox, WindowManager::OpenboxTallTitle, WindowManager::Metacity,
                            WindowManager::IceWM, WindowManager::Xfwm4, WindowManager::Marco, WindowManager::Fluxbox,
                            WindowManager::KWin})
        if (NameOf(m) == name)
            return m;
    if (!name.empty() && name != "none")
        throw std::runtime_error("unknown window manager in VORLO_E2E_WM: " + name);
    return WindowManager::Absent;
}

Image::Image(int width, int height, std::uint32_t fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill)
{
}

Image Image::Crop(Box area) const
{
    Image out(area.width, area.height);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            out.Set(x, y, At(area.x + x, area.y + y));
    return out;
}

// Pixels that fall outside this image are skipped, so a picture may hang over an edge. Pasted at x
// = -2, it loses its first two columns.
void Image::Paste(Point at, const Image& picture)
{
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            if (Contains({at.x + x, at.y + y}))
                Set(at.x + x, at.y + y, picture.At(x, y));
}

bool Image::SavePng(const std::string& path) const
{
    QImage out(width_, height_, QImage::Format_RGB32);
    for (int y = 0; y < height_; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        // Format_RGB32 expects the top byte of each pixel to be 0xFF, and the stored pixels need
        // not have it. A pixel 0x123456 is written as 0xFF123456.
        for (int x = 0; x < width_; ++x)
            line[x] = 0xFF000000u | At(x, y);
    }
    return out.save(QString::fromStdString(path), "PNG");
}

XSession::XSession() : XSession(Options{}) {}

XSession::XSession(Options options) : options_(options)
{
    // The handler applies to the whole process, not to one connection, and goes in before any
    // request is made. Xlib's default handler would end the test on the first request for a
    // vanished window.
    XSetErrorHandler(IgnoreXError);
    StartServer();
    display_ = XOpenDisplay(displayName_.c_str());
    // A constructor that throws gets no destructor call. Each failure from here on therefore
    // closes the connection, if there is one, and stops the server by hand.
    if (!display_) {
        StopChild(serverPid_);
        throw std::runtime_error("cannot connect to Xvfb on " + displayName_);
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor) ||
        !XFixesQueryExtension(display_, &event, &error)) {
        XCloseDisplay(display_);
        StopChild(serverPid_);
        throw std::runtime_error("Xvfb lacks the XTEST or XFIXES extension");
    }
    major = 4;
    minor = 0;
    XFixesQueryVersion(display_, &major, &minor);
    if (options_.windowManager != WindowManager::Absent) {
        try {
            StartWindowManager();
        } catch (...) {
            // StopWindowManager copes with a start that broke off at any point: without a pid it
            // sends no signal, and resetting an empty bus_ or home_ does nothing. The server goes
            // last because the manager is its client.
            XCloseDisplay(display_);
            StopWindowManager();
            StopChild(serverPid_);
            throw;
        }
    }
    // Keep the pointer off every window until a test moves it.
    MoveTo({options_.width - 1, options_.height - 1});
}

// The order matters. The manager is stopped while its server still runs, and both connections are
// closed before the server goes, because Xlib ends the whole process when it finds a connection
// broken.
XSession::~XSession()
{
    if (watcher_)
        XCloseDisplay(watcher_);
    StopWindowManager();
    if (display_)
        XCloseDisplay(display_);
    if (serverPid_ > 0)
        StopChild(serverPid_);
}

// The manager goes first, then the bus it may be using, then the home directory that holds the
// files of both. The pid is set back to -1, so a second call does not signal a process that was
// already reaped.
void XSession::StopWindowManager()
{
    if (managerPid_ > 0)
        StopChild(managerPid_);
    managerPid_ = -1;
    bus_.reset();
    home_.reset();
}

void XSession::StartWindowManager()
{
    // The home comes first because the configuration files, the log and the bus address written
    // below all lie inside it.
    home_ = std::make_unique<PrivateHome>("vorlo-wm");
    managerHome_ = home_->Path();

    std::vector<std::string> args;
    switch (options_.windowManager) {
    // Openbox logs what it does with each window only when asked to.
    case WindowManager::Openbox:
        args = {"openbox", "--sm-disable", "--debug"};
        break;
    case WindowManager::OpenboxTallTitle: {
        const std::string config = managerHome_ + "/rc.xml";
        std::ofstream(config) << TallTitleOpenbox;
        args = {"openbox", "--sm-disable", "--debug", "--config-file", config};
        break;
    }
    case WindowManager::Metacity:
        args = {"metacity", "--sm-disable", "--no-composite"};
        break;
    case WindowManager::IceWM:
        args = {"icewm"};
        break;
    case WindowManager::Xfwm4:
        // Without its settings daemon it takes its defaults.
        args = {"xfwm4", "--compositor=off"};
        break;
    case WindowManager::Marco:
        args = {"marco", "--sm-disable", "--no-composite"};
        break;
    case WindowManager::Fluxbox:
        // Left to the style, it runs a wallpaper setter that, finding none
        // installed, pops up a message box wherever the pointer then is,
        // over the game's window as like as not.
        std::filesystem::create_directory(managerHome_ + "/.fluxbox");
        std::ofstream(managerHome_ + "/.fluxbox/overlay") << "background: unset\n";
        args = {"fluxbox"};
        break;
    case WindowManager::KWin:
        args = {"kwin_x11", "--replace"};
        break;
    case WindowManager::Absent:
        return;
    }
    const bool bus = NeedsABus(options_.windowManager) || options_.sessionBus;
    std::vector<std::string> entries = home_->Environment();
    entries.insert(entries.end(), {
        "DISPLAY=" + displayName_,
        // Settings at their defaults, and no session bus to start or to find
        // but the private one of a manager that cannot do without, or of a
        // desktop that asks for one.
        "GSETTINGS_BACKEND=memory",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + managerHome_ + (bus ? "/run/bus" : "/run/no-bus"),
        // No compositing, which would only slow the software renderer; the
        // services a manager starts are toolkit programs that must reach the display.
        "KWIN_COMPOSE=N",
        "QT_QPA_PLATFORM=xcb",
    });
    // The activation file has to be in place before the bus starts, since the bus looks for its
    // services in this data folder.
    if (options_.windowManager == WindowManager::KWin)
        ProvideKeyBindingService(managerHome_ + "/data");
    // The services it starts see the manager's display and home.
    if (bus)
        bus_ = std::make_unique<SessionBus>(SessionBus::Options{home_->Runtime(), entries, false, options_.startTimeout});
    const std::vector<std::string> env = EnvironmentWith(entries);
    const std::string log = managerHome_ + "/wm.log";
    managerPid_ = SpawnWithOutput(args, env, log);

    // The deadline is taken before the first wait, so the two checks below share one startTimeout.
    // Their order counts too: until a manager redirects the root's children, the server itself
    // would carry out the probe's resize, and the probe would seem to be answered with no manager
    // there.
    const auto end = std::chrono::steady_clock::now() + options_.startTimeout;
    bool ready = WaitUntil([&] { return ManagerHoldsTheScreen(); }, options_.startTimeout) && ManagerAnswersBefore(end);
    // KWin binds its keys through another service, which comes up later.
    if (ready && options_.windowManager == WindowManager::KWin)
        ready = WaitUntil([&] { return KeyIsBound(display_, XK_F4, Mod1Mask); }, options_.startTimeout);
    // The log has to be read into the message here, because the constructor's handler removes the
    // home directory with the log in it before the exception reaches the test.
    if (!ready)
        throw std::runtime_error(NameOf(options_.windowManager) + " did not start: " + ManagerLog());
}

// Openbox takes the screen and only then reads its configuration and theme;
// a map request that comes meanwhile is lost, and the window is never shown.
// A manager that grants a configure request of an unmapped window of ours,
// which only its event loop does, has come to that loop and sees every later
// request. The request is sent again, for another size each time, until one
// is granted, since one sent too early is lost the same way.
bool XSession::ManagerAnswersBefore(std::chrono::steady_clock::time_point end) const
{
    // The probe is never mapped, so it does not show on the screen or among the mapped windows.
    XSetWindowAttributes attributes{};
    const Window probe = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, 0, &attributes);
    bool answered = false;
    // The window is created 1 wide, so the first request already asks for a change. Each try waits
    // up to 250 ms for its own width: sizes 2 and 3 may be lost while the manager starts, and 4 is
    // then granted. The deadline is checked between tries, so the last one may run slightly past
    // it.
    for (int width = 2; !answered && std::chrono::steady_clock::now() < end; ++width) {
        XResizeWindow(display_, probe, static_cast<unsigned>(width), 1);
        XSync(display_, False);
        answered = WaitUntil(
            [&] {
                XWindowAttributes now;
                return XGetWindowAttributes(display_, probe, &now) && now.width == width;
            },
            Ms(250));
    }
    XDestroyWindow(display_, probe);
    XSync(display_, False);
    return answered;
}

// A window mapped before the manager redirects the root's children is mapped
// without a frame. Not every manager takes the screen's WM_S0 selection
// (fluxbox does not), so that is not asked for.
bool XSession::ManagerHoldsTheScreen() const
{
    const Window root = DefaultRootWindow(display_);
    XWindowAttributes attributes;
    // all_event_masks joins the selections of all clients, not just this connection's. The server
    // lets a single client select the redirect on a window, so the bit shows that a manager is in
    // charge of the root.
    if (!XGetWindowAttributes(display_, root, &attributes) || !(attributes.all_event_masks & SubstructureRedirectMask))
        return false;
    // It names itself on the root window, by a window that names itself too.
    const auto check = LongProperty(display_, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.empty())
        return false;
    // A manager that died may leave its property on the root, pointing to a window that no longer
    // exists. Reading the same property from that window then gives nothing, and the stale entry
    // is not taken for a live manager.
    const auto self = LongProperty(display_, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return !self.empty() && self[0] == check[0];
}

std::string XSession::ManagerLog() const
{
    std::ostringstream text;
    text << std::ifstream(managerHome_ + "/wm.log").rdbuf();
    std::string log = text.str();
    // The end of the log is kept, as the latest messages are there. A log of 10000 characters
    // loses its first 2000 and starts with "...".
    constexpr std::size_t kept = 8000;
    if (log.size() > kept)
        log = "..." + log.substr(log.size() - kept);
    return log;
}

std::string XSession::Report(std::string_view title) const
{
    std::ostringstream out;
    const Window root = DefaultRootWindow(display_);
    int found = 0;
    // A lambda cannot call itself by name, so it is handed itself as an argument. The root's
    // children have depth 0 and the search goes on to depth 3, four levels in all, which reaches a
    // client inside nested frame windows.
    auto look = [&](auto&& self, Window parent, int depth) -> void {
        for (Window w : ChildrenOf(display_, parent)) {
            if (Title(w) == title) {
                ++found;
                XWindowAttributes a{};
                const bool exists = XGetWindowAttributes(display_, w, &a);
                const char* map = !exists                       ? "gone"
                                  : a.map_state == IsViewable   ? "viewable"
                                  : a.map_state == IsUnviewable ? "mapped, under an unmapped parent"
                                                                : "unmapped";
                const auto state = LongProperty(display_, w, "WM_STATE", XInternAtom(display_, "WM_STATE", False));
                const auto extents = LongProperty(display_, w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
                out << "window " << Hex(w) << ": " << map
                    << (exists && a.override_redirect ? ", override-redirect" : "") << ", in "
                    << (parent == root ? std::string("the root") : Hex(parent)) << ", WM_STATE ";
                if (state.empty())
                    out << "none";
                else
                    out << (state[0] == NormalState ? "Normal" : state[0] == IconicState ? "Iconic" : "Withdrawn");
                out << ", _NET_FRAME_EXTENTS " << (extents.empty() ? "none" : "set") << "\n";
            }
            if (depth < 3)
                self(self, w, depth + 1);
        }
    };
    look(look, root, 0);
    if (!found)
        out << "no window titled \"" << title << "\" among the root's " << ChildrenOf(display_, root).size()
            << " children and theirs\n";
    if (options_.windowManager == WindowManager::Absent)
        return out.str();

    // WNOWAIT leaves an ended manager unreaped, so StopChild can still collect it later. With
    // WNOHANG the call also succeeds when nothing has ended; si_pid then stays 0, and that is what
    // marks the manager as running.
    siginfo_t exit{};
    const bool running =
        managerPid_ > 0 && waitid(P_PID, static_cast<id_t>(managerPid_), &exit, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        exit.si_pid == 0;
    out << NameOf(options_.windowManager) << (running ? " runs" : " has exited") << " and "
        << (ManagerHoldsTheScreen() ? "holds" : "does not hold") << " the screen; its log:\n"
        << ManagerLog();
    return out.str();
}

// Later entries replace earlier ones of the same name in EnvironmentWith, so `extra` overrides the
// bus, the home and the display. The home and bus entries are there only while a window manager
// was started with them.
std::vector<std::string> XSession::Environment(const std::vector<std::string>& extra) const
{
    std::vector<std::string> entries = {"DISPLAY=" + displayName_};
    if (home_) {
        const std::vector<std::string> home = home_->Environment();
        entries.insert(entries.end(), home.begin(), home.end());
    }
    if (bus_) {
        const std::vector<std::string> bus = bus_->Environment();
        entries.insert(entries.end(), bus.begin(), bus.end());
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    return EnvironmentWith(entries);
}

void XSession::StartServer()
{
    // With -displayfd the server picks a free display number itself and writes it once it is
    // ready, so sessions running side by side do not compete for one. SpawnReporting puts the
    // pipe's number in place of "{fd}". -noreset keeps the server's state when its last client
    // disconnects.
    std::vector<std::string> args = {"Xvfb",
                                     "-displayfd",
                                     "{fd}",
                                     "-screen",
                                     "0",
                                     std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x" +
                                         std::to_string(options_.depth),
                                     "-nolisten",
                                     "tcp",
                                     "-noreset"};
    // The server's chatter about keymaps is noise in a test log.
    const Reporting server =
        SpawnReporting(args, EnvironmentWith({}), {Inherited, Discarded, Discarded}, options_.startTimeout);
    serverPid_ = server.pid;
    const std::string& number = server.line;
    // No line may also mean a server that is running but silent, so it is stopped before the
    // throw. With a line of "5" the display becomes ":5".
    if (number.empty()) {
        StopChild(serverPid_);
        serverPid_ = -1;
        throw std::runtime_error("Xvfb did not start");
    }
    displayName_ = ":" + number;
}

// Returns once the server has processed everything sent on this connection, so whatever looks
// next, even another program, finds the requests carried out.
void XSession::Sync() const { XSync(display_, False); }

// A manager's frame is replaced by the client window inside it, so callers get the program's own
// window. Without a manager no window carries WM_STATE, and the root's child is itself the answer.
std::vector<Window> XSession::MappedTopLevels() const
{
    std::vector<Window> out;
    for (Window child : ChildrenOf(display_, DefaultRootWindow(display_)))
        if (Viewable(display_, child))
            out.push_back(ClientIn(display_, child).value_or(child));
    return out;
}

// Climbs from parent to parent until the next one up is the root. A window without a frame is
// returned unchanged, and so is the root, whose parent is 0. If the window disappears on the way,
// the last one reached is returned.
Window XSession::FrameOf(Window window) const
{
    const Window root = DefaultRootWindow(display_);
    for (;;) {
        Window r = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, window, &r, &parent, &children, &count))
            return window;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
}

std::string XSession::Title(Window window) const
{
    const Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The UTF-8 name is tried first and the older WM_NAME only when that is empty. The limit of
    // 1024 units allows 4096 bytes, and with format 8 `items` counts bytes.
    if (XGetWindowProperty(display_, window, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
            Success &&
        data) {
        if (type == utf8 && format == 8)
            title.assign(reinterpret_cast<const char*>(data), items);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display_, window, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

Box XSession::OuterGeometry(Window window) const
{
    // The frame the player sees, which is what the manager says it put around
    // the window; its own window may hold invisible borders to grab as well.
    const auto extents = LongProperty(display_, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    const Window frame = FrameOf(window);
    // Without usable extents, or without a frame, the outermost window's own geometry has to do.
    if (extents.size() != 4 || frame == window)
        return ClientGeometry(frame);
    const Box inner = ClientGeometry(window);
    // The property lists left, right, top and bottom, in that order. An inner box at (105, 130) of
    // 300 by 200 with extents 5, 5, 30, 5 gives (100, 100) and 310 by 235.
    const int left = static_cast<int>(extents[0]), right = static_cast<int>(extents[1]),
              top = static_cast<int>(extents[2]), bottom = static_cast<int>(extents[3]);
    return {inner.x - left, inner.y - top, inner.width + left + right, inner.height + top + bottom};
}

std::vector<std::string> XSession::AllowedActions(Window window) const
{
    std::vector<std::string> out;
    for (unsigned long atom : LongProperty(display_, window, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM)) {
        char* name = XGetAtomName(display_, atom);
        if (name) {
            out.emplace_back(name);
            XFree(name);
        }
    }
    return out;
}

Box XSession::ClientGeometry(Window window) const
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes))
        return {};
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a frame, so the origin
    // is translated to the root. That origin lies inside the border: at (12, 12) with a border of
    // 2 and a width of 100, the box starts at (10, 10) and is 104 wide. A vanished window gives an
    // empty box.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    const int border = attributes.border_width;
    return {x - border, y - border, attributes.width + 2 * border, attributes.height + 2 * border};
}

std::optional<Window> XSession::WaitForWindow(std::string_view title, Ms timeout,
                                              const std::vector<Window>& exclude) const
{
    std::optional<Window> found;
    WaitUntil(
        [&] {
            // `exclude` lets a caller find a second window with the same title: it passes the ones
            // it knows already, and they are skipped before their titles are even read.
            for (Window w : MappedTopLevels())
                if (std::find(exclude.begin(), exclude.end(), w) == exclude.end() && Title(w) == title) {
                    found = w;
                    return true;
                }
            return false;
        },
        timeout);
    return found;
}

// Hidden, minimised to an unmapped state and destroyed all look alike here: the window is no
// longer among the mapped ones.
bool XSession::WaitForUnmap(Window window, Ms timeout) const
{
    return WaitUntil(
        [&] {
            const std::vector<Window> mapped = MappedTopLevels();
            return std::find(mapped.begin(), mapped.end(), window) == mapped.end();
        },
        timeout);
}

Window XSession::FocusedWindow() const
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
}

bool XSession::WaitForFocus(Window window, Ms timeout) const
{
    return WaitUntil([&] { return FocusedWindow() == window; }, timeout);
}

// The server refuses focus to a window that is not viewable, and the error handler swallows that
// refusal. Whether the window really got the focus has to be checked with WaitForFocus.
void XSession::Focus(Window window) const
{
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    Sync();
}

void XSession::RequestClose(Window window) const
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window. It thus
    // reaches the program directly, past any manager, and the program may decline to close.
    XSendEvent(display_, window, False, NoEventMask, &event);
    Sync();
}

// Destroys the window on the server without asking its program, unlike RequestClose, which leaves
// the decision to it.
void XSession::DestroyWindow(Window window) const
{
    XDestroyWindow(display_, window);
    Sync();
}

namespace {

void SendToRoot(Display* display, Window window, const char* type, std::array<long, 5> data)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    for (std::size_t i = 0; i < data.size(); ++i)
        event.xclient.data.l[i] = data[i];
    // The event names the window but is sent to the root, with the masks a window manager selects
    // there. Without a manager nobody acts on it. The sync shows only that the server passed it
    // on, so callers have to wait for the effect, for instance by polling Minimised or Maximised.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
}

} // namespace

void XSession::RequestCloseThroughManager(Window window) const
{
    // Source 2: a pager or task bar, which window managers obey.
    SendToRoot(display_, window, "_NET_CLOSE_WINDOW", {CurrentTime, 2, 0, 0, 0});
}

void XSession::RequestMinimise(Window window) const
{
    SendToRoot(display_, window, "WM_CHANGE_STATE", {IconicState, 0, 0, 0, 0});
}

bool XSession::Minimised(Window window) const
{
    const auto state = LongProperty(display_, window, "WM_STATE", XInternAtom(display_, "WM_STATE", False));
    return !state.empty() && state[0] == IconicState;
}

// The first number is the action, 1 to add and 0 to remove. Both directions travel in one message,
// so the manager handles them as one change.
void XSession::RequestMaximise(Window window, bool maximised) const
{
    // Source 2: a pager or task bar.
    SendToRoot(display_, window, "_NET_WM_STATE",
               {maximised ? 1 : 0, static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), 2, 0});
}

// A window stretched in one direction alone does not count, as both states have to be present.
bool XSession::Maximised(Window window) const
{
    const auto state = LongProperty(display_, window, "_NET_WM_STATE", XA_ATOM);
    auto has = [&](const char* name) {
        return std::find(state.begin(), state.end(), XInternAtom(display_, name, False)) != state.end();
    };
    return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
}

// The first number is made of bits: the low byte 0 keeps the gravity, bits 10 and 11 say that
// width and height are given, and 2 from bit 12 up names a pager as source, 0x2C00 together. The
// bits for x and y are clear, so the zeros sent for them move nothing.
void XSession::RequestResize(Window window, int width, int height) const
{
    // The window's own gravity, width and height given, from a pager.
    SendToRoot(display_, window, "_NET_MOVERESIZE_WINDOW", {1L << 10 | 1L << 11 | 2L << 12, 0, 0, width, height});
}

// The events go to a connection of their own, where no other request handling touches the queue.
// Call this before the window of interest appears. A second call drops the old connection with its
// unread events and starts afresh. The sync makes sure the server reports changes from the moment
// this returns.
void XSession::WatchFrames()
{
    if (watcher_)
        XCloseDisplay(watcher_);
    watcher_ = XOpenDisplay(displayName_.c_str());
    if (!watcher_)
        throw std::runtime_error("cannot open a second connection to " + displayName_);
    XSelectInput(watcher_, DefaultRootWindow(watcher_), SubstructureNotifyMask);
    XSync(watcher_, False);
}

// Empties the queue, so each call returns just what happened since the one before, in the order it
// happened. Creations are noted for their geometry but not returned. Without WatchFrames the
// result is empty.
std::vector<FrameEvent> XSession::FrameEvents()
{
    std::vector<FrameEvent> out;
    if (!watcher_)
        return out;
    XSync(watcher_, False);
    // Where each child of the root is, from its creation on.
    std::map<Window, Box> where;
    const Window root = DefaultRootWindow(watcher_);
    while (XPending(watcher_)) {
        XEvent event;
        XNextEvent(watcher_, &event);
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            const auto& e = event.xcreatewindow;
            where[e.window] = {e.x, e.y, e.width + 2 * e.border_width, e.height + 2 * e.border_width};
        } else if (event.type == ConfigureNotify && event.xconfigure.event == root) {
            const auto& e = event.xconfigure;
            where[e.window] = {e.x, e.y, e.width + 2 * e.border_width, e.height + 2 * e.border_width};
            out.push_back({FrameEvent::Configure, e.window, where[e.window]});
        } else if (event.type == MapNotify && event.xmap.event == root) {
            const Window w = event.xmap.window;
            // The map starts empty on each call, so a window created before the last call is
            // unknown here. Its geometry is then asked from the server, which gives the present
            // one and not necessarily that at the time of mapping. If the window is gone, an empty
            // box is recorded.
            if (!where.count(w)) {
                XWindowAttributes a;
                if (XGetWindowAttributes(watcher_, w, &a))
                    where[w] = {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
            }
            out.push_back({FrameEvent::Map, w, where[w]});
        }
    }
    return out;
}

Image XSession::Grab(Box area) const
{
    // The root is read, so the picture holds whatever lies on top in that area. An area reaching
    // beyond the screen is refused by the server; the error handler lets that pass and the null
    // result turns it into an exception.
    XImage* shot = XGetImage(display_, DefaultRootWindow(display_), area.x, area.y, static_cast<unsigned>(area.width),
                             static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (!shot)
        throw std::runtime_error("XGetImage failed");
    Image out(area.width, area.height);
    // In this common layout each pixel is already one 0xRRGGBB word and can be copied directly.
    // Any other layout takes the slower way through XGetPixel.
    const bool plain = shot->bits_per_pixel == 32 && shot->red_mask == 0xFF0000 && shot->green_mask == 0xFF00 &&
                       shot->blue_mask == 0xFF && shot->byte_order == LSBFirst;
    for (int y = 0; y < area.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(shot->data + static_cast<std::ptrdiff_t>(y) *
                                                                                  shot->bytes_per_line);
        for (int x = 0; x < area.width; ++x) {
            if (plain) {
                out.Set(x, y, row[x] & 0xFFFFFFu);
                continue;
            }
            const unsigned long p = XGetPixel(shot, x, y);
            auto channel = [p](unsigned long mask) {
                if (!mask)
                    return 0u;
                // The mask's trailing zeros give the shift, and the value is stretched to 0..255.
                // For a red mask of 0xF800 the shift is 11 and the maximum 31, so a value of 16
                // becomes 16 * 255 / 31 = 131.
                const int shift = __builtin_ctzl(mask);
                const unsigned long max = mask >> shift;
                return static_cast<unsigned>(((p & mask) >> shift) * 255 / max);
            };
            out.Set(x, y, channel(shot->red_mask) << 16 | channel(shot->green_mask) << 8 | channel(shot->blue_mask));
        }
    }
    XDestroyImage(shot);
    return out;
}

void XSession::MoveTo(Point at)
{
    XTestFakeMotionEvent(display_, -1, at.x, at.y, CurrentTime);
    Sync();
}

Point XSession::PointerPosition() const
{
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &wx, &wy, &mask);
    return {x, y};
}

void XSession::HoldModifiers(unsigned modifiers, bool down)
{
    const std::pair<unsigned, KeySym> keys[] = {{Shift, XK_Shift_L}, {Control, XK_Control_L}, {Alt, XK_Alt_L}};
    for (const auto& [flag, keysym] : keys)
        if (modifiers & flag)
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down, CurrentTime);
}

// The modifiers are held for this one button event and let go at once. In a drag made of Press,
// MoveTo and Release they are therefore up during the movement.
void XSession::Fake(unsigned button, bool down, unsigned modifiers)
{
    HoldModifiers(modifiers, true);
    XTestFakeButtonEvent(display_, button, down, CurrentTime);
    HoldModifiers(modifiers, false);
    Sync();
}

void XSession::Press(unsigned button, unsigned modifiers)
{
    Fake(button, true, modifiers);
    // The time is taken after Fake has synced, so it is not earlier than the real press. Click,
    // which waits from this moment, therefore never waits too short a time because of it.
    lastPress_ = {button, PointerPosition(), std::chrono::steady_clock::now()};
}

void XSession::Release(unsigned button, unsigned modifiers) { Fake(button, false, modifiers); }

void XSession::Click(Point at, unsigned button, unsigned modifiers)
{
    MoveTo(at);
    // Two presses of the same button, close in place and time, would reach the program as a double
    // click. If the last press was 100 ms ago and the interval is 400 ms, this sleeps the other
    // 300. Another button or a distant spot needs no wait, and a time already past returns at
    // once.
    const Point d = at - lastPress_.at;
    if (lastPress_.button == button && std::abs(d.x) <= options_.doubleClickDistance &&
        std::abs(d.y) <= options_.doubleClickDistance)
        std::this_thread::sleep_until(lastPress_.when + options_.doubleClickInterval);
    Press(button, modifiers);
    Release(button, modifiers);
}

// The first half goes through Click, which keeps it apart from an earlier press. The second uses
// Press directly, because Click would wait out the double-click interval and leave two single
// clicks.
void XSession::DoubleClick(Point at, unsigned button, unsigned modifiers)
{
    Click(at, button, modifiers);
    // A hand leaves a few milliseconds between the presses; two in the same
    // millisecond of the server's clock are two clicks to Qt 6.11.
    std::this_thread::sleep_for(Ms(4));
    Press(button, modifiers);
    Release(button, modifiers);
}

void XSession::Key(unsigned long keysym, unsigned modifiers)
{
    // Only the physical key is looked up. For a character on a key's shifted level the caller has
    // to pass Shift as well, or the key's plain character is typed.
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    HoldModifiers(modifiers, true);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    HoldModifiers(modifiers, false);
    Sync();
}

CursorImage XSession::Cursor() const
{
    // Reads the cursor the server is showing at this moment, with its hot spot and its
    // premultiplied pixels. If the server gives none, the result is a default CursorImage.
    CursorImage out;
    XFixesCursorImage* image = XFixesGetCursorImage(display_);
    if (!image)
        return out;
    out.width = image->width;
    out.height = image->height;
    out.xhot = image->xhot;
    out.yhot = image->yhot;
    const std::size_t n = static_cast<std::size_t>(image->width) * image->height;
    out.argb.reserve(n);
    // Xlib hands each 32-bit pixel over in a long.
    for (std::size_t i = 0; i < n; ++i)
        out.argb.push_back(static_cast<std::uint32_t>(image->pixels[i]));
    XFree(image);
    return out;
}

bool XSession::WaitForCursor(const CursorImage& expected, Ms timeout) const
{
    return WaitUntil([&] { return Cursor() == expected; }, timeout);
}

std::vector<std::string> XSession::ProgramEnvironment(const std::vector<std::string>& entries) const
{
    // The caller's own entries come last and win.
    std::vector<std::string> all = {"DISPLAY=" + displayName_, "QT_QPA_PLATFORM=xcb"};
    all.insert(all.end(), entries.begin(), entries.end());
    // Inherited scaling, style and platform settings would change sizes and looks from one machine
    // to the next, so they are dropped. Dropping comes before adding, so a caller can still set,
    // say, QT_SCALE_FACTOR in `entries`. Unlike Environment, this adds neither the manager's home
    // nor its bus.
    return EnvironmentWith(all, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME",
                                 "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                                 "QT_ENABLE_HIGHDPI_SCALING", "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_FONT_DPI"});
}

Program::Program(const XSession& session, std::string path, std::vector<std::string> environment,
                 std::vector<std::string> arguments)
    : Program([&] {
          // The path goes in front as args[0], the program to run. The lambda changes `arguments`
          // alone and the other argument reads `environment` alone, so it does not matter which of
          // the two is evaluated first.
          arguments.insert(arguments.begin(), path);
          return arguments;
      }(), session.ProgramEnvironment(environment))
{
}

} // namespace e2e
