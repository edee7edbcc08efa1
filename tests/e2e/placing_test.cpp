// SPDX-License-Identifier: MIT
// The help box under a window manager that offers to tell a frame beforehand
// and never does: the game goes on answering while the box waits to be placed,
// and does not ask again. The manager is this test's own, so that every request
// the game sends it arrives here in the order the game sent it.
#include "GameScreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace e2e {
namespace {

// Holds the screen, maps and moves every window as asked, and records what the
// windows ask of it; it never answers a question for a frame, and puts none.
class SilentManager {
public:
    explicit SilentManager(const XSession& session) : display_(XOpenDisplay(session.DisplayName().c_str()))
    {
        if (!display_)
            throw std::runtime_error("no connection for the window manager");
        root_ = DefaultRootWindow(display_);
        protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
        ping_ = XInternAtom(display_, "_NET_WM_PING", False);
        request_ = XInternAtom(display_, "_NET_REQUEST_FRAME_EXTENTS", False);
        Atom supported[] = {request_, XInternAtom(display_, "_NET_FRAME_EXTENTS", False), ping_};
        XChangeProperty(display_, root_, XInternAtom(display_, "_NET_SUPPORTED", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(supported), 3);
        XSelectInput(display_, root_, SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~SilentManager() { XCloseDisplay(display_); }
    SilentManager(const SilentManager&) = delete;
    SilentManager& operator=(const SilentManager&) = delete;

    struct Heard {
        enum Kind { Mapping, Question, Pong } kind;
        Window window;
    };

    // Handles what has arrived; returns it in the order it arrived.
    std::vector<Heard> Pump()
    {
        std::vector<Heard> heard;
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            switch (event.type) {
            case MapRequest:
                XMapWindow(display_, event.xmaprequest.window);
                heard.push_back({Heard::Mapping, event.xmaprequest.window});
                break;
            case ConfigureRequest: {
                const XConfigureRequestEvent& asked = event.xconfigurerequest;
                XWindowChanges changes{};
                changes.x = asked.x;
                changes.y = asked.y;
                changes.width = asked.width;
                changes.height = asked.height;
                changes.border_width = asked.border_width;
                changes.sibling = asked.above;
                changes.stack_mode = asked.detail;
                XConfigureWindow(display_, asked.window, static_cast<unsigned>(asked.value_mask), &changes);
                break;
            }
            case ClientMessage:
                if (event.xclient.message_type == request_)
                    heard.push_back({Heard::Question, event.xclient.window});
                else if (event.xclient.message_type == protocols_ &&
                         static_cast<Atom>(event.xclient.data.l[0]) == ping_)
                    heard.push_back({Heard::Pong, static_cast<Window>(event.xclient.data.l[2])});
                break;
            default:
                break;
            }
        }
        XFlush(display_);
        return heard;
    }

    // Pumps until `wanted` has been heard; returns everything heard meanwhile.
    std::vector<Heard> PumpUntil(Heard::Kind wanted, Ms timeout = Ms(10000))
    {
        std::vector<Heard> all;
        WaitUntil(
            [&] {
                for (const Heard& h : Pump())
                    all.push_back(h);
                return std::any_of(all.begin(), all.end(), [&](const Heard& h) { return h.kind == wanted; });
            },
            timeout, Ms(1));
        return all;
    }

    // Asks the window whether its client still answers, as managers do with a window that seems hung.
    void Ping(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols_;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping_);
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = static_cast<long>(window);
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

private:
    Display* display_;
    Window root_;
    Atom protocols_, ping_, request_;
};

bool HeardKind(const std::vector<SilentManager::Heard>& heard, SilentManager::Heard::Kind kind)
{
    return std::any_of(heard.begin(), heard.end(), [&](const SilentManager::Heard& h) { return h.kind == kind; });
}

TEST(HelpBox, UnderAManagerThatNeverTellsTheFrameTheGameAnswersWhileTheBoxWaitsAndIsNotAskedAgain)
{
    using Heard = SilentManager::Heard;
    XSession x;
    SilentManager manager(x);
    Program game(x, DefaultProgram());
    const std::vector<Heard> started = manager.PumpUntil(Heard::Mapping, Ms(20000));
    ASSERT_TRUE(HeardKind(started, Heard::Mapping)) << "the game's window was never mapped";
    const Window main = started.back().window;
    x.Focus(main);
    ASSERT_TRUE(x.WaitForFocus(main));

    x.Key(XK_F1);
    x.Sync();
    std::vector<Heard> heard = manager.PumpUntil(Heard::Question);
    ASSERT_TRUE(HeardKind(heard, Heard::Question)) << "the game never asked for the box's frame";
    ASSERT_FALSE(HeardKind(heard, Heard::Mapping)) << "the box showed before it asked";
    const Window box = std::find_if(heard.begin(), heard.end(), [](const Heard& h) {
                           return h.kind == Heard::Question;
                       })->window;
    // The box waits for an answer that never comes; the game meanwhile answers.
    manager.Ping(main);
    heard = manager.PumpUntil(Heard::Mapping);
    const auto answered = std::find_if(heard.begin(), heard.end(), [&](const Heard& h) {
        return h.kind == Heard::Pong && h.window == main;
    });
    const auto shown = std::find_if(heard.begin(), heard.end(), [&](const Heard& h) {
        return h.kind == Heard::Mapping && h.window == box;
    });
    ASSERT_NE(shown, heard.end()) << "the box never showed";
    EXPECT_LT(answered - heard.begin(), shown - heard.begin()) << "the game answered only once the box showed";

    // Closed and opened again, the box shows without asking.
    x.Focus(box);
    ASSERT_TRUE(x.WaitForFocus(box));
    x.Key(XK_Escape);
    ASSERT_TRUE(WaitUntil([&] {
        manager.Pump();
        const std::vector<Window> shown = x.MappedTopLevels();
        return std::find(shown.begin(), shown.end(), box) == shown.end();
    })) << "the box did not close";
    x.Focus(main);
    ASSERT_TRUE(x.WaitForFocus(main));
    x.Key(XK_F1);
    x.Sync();
    heard = manager.PumpUntil(Heard::Mapping);
    ASSERT_TRUE(HeardKind(heard, Heard::Mapping)) << "the box did not show again";
    EXPECT_FALSE(HeardKind(heard, Heard::Question)) << "a manager that did not answer was asked again";
}

} // namespace
} // namespace e2e
