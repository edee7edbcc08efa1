// SPDX-License-Identifier: MIT
// Start-up time and peak memory of the game against a minimal Qt window, read back from Xvfb.
#include "GameScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <signal.h>
#include <string>
#include <vector>

// Starts the game builds and the floor one at a time on a private X screen and polls that screen
// until the first complete picture appears. Measure does one such run: Launch starts the program,
// ScreenReader copies the window's pixels, and Complete compares them with the expected picture.
// The warm-up runs must come first, because they find each subject's menu height, which the timed
// runs reuse. main then measures in rounds, pairs every game with the floor of its own round, and
// prints medians and extremes.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace e2e;

// The floor program's client fill, 192 in each channel, in the 0xRRGGBB form that At returns; the
// two must change together.
constexpr std::uint32_t SilverRgb = 0xC0C0C0;

// A frame of 0 means the complete picture was not seen before the deadline; main rejects such a
// run, and one with a nonzero status.
struct Run {
    double mapped = 0, frame = 0; // milliseconds from exec
    double cpu = 0; // user and system time of the whole run, close included
    long peakKiB = 0;
    int status = -1;
};

// The name selects the test in Complete, where "floor" is special; the title is how Measure
// recognises the new window.
struct Subject {
    std::string name, path, title;
    // Client offset inside the window, below the menu bar; found on the warm-up run.
    std::optional<int> menuHeight;
};

// The screen scale both programs run at, as QT_SCALE_FACTOR; 1 leaves it unset.
int scale = 1;

// Returns the child's pid without waiting; Measure must reap it. Inherited display and QT_
// settings are dropped, so that the caller's desktop cannot change the platform, scale or style of
// what is measured.
pid_t Launch(const XSession& x, const std::string& path)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e, name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name.rfind("QT_", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("DISPLAY=" + x.DisplayName());
    env.push_back("QT_QPA_PLATFORM=xcb");
    if (scale != 1)
        env.push_back("QT_SCALE_FACTOR=" + std::to_string(scale));
    // These pointers lead into the strings of env, so env must not grow or change from here until
    // execve.
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        execve(argv[0], argv, envp.data());
        // Leaves without flushing the stdio buffers copied from the bench. The 127 reaches Measure
        // as the exit status, so a path that cannot be run fails the round.
        _exit(127);
    }
    return pid;
}

// The screen read through shared memory: a plain read of a scaled window
// takes several milliseconds, too coarse a step for the time of a frame.
class ScreenReader {
public:
    explicit ScreenReader(const XSession& x) : display_(x.Connection())
    {
        const int screen = DefaultScreen(display_);
        if (!XShmQueryExtension(display_))
            throw std::runtime_error("the X server has no shared-memory images");
        image_ = XShmCreateImage(display_, DefaultVisual(display_, screen),
                                 static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, nullptr, &segment_,
                                 static_cast<unsigned>(DisplayWidth(display_, screen)),
                                 static_cast<unsigned>(DisplayHeight(display_, screen)));
        // At reads each pixel as one 32-bit word, so no other pixel size will do.
        if (!image_ || image_->bits_per_pixel != 32)
            throw std::runtime_error("no 32-bit shared-memory image");
        segment_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height,
                                IPC_CREAT | 0600);
        segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
        segment_.readOnly = False;
        XShmAttach(display_, &segment_);
        // The server must have attached before the segment is marked for removal below, or it
        // could find it gone.
        XSync(display_, False);
        // Gone with the last detach, even if the bench is killed.
        shmctl(segment_.shmid, IPC_RMID, nullptr);
    }
    ~ScreenReader()
    {
        // The server lets go first, then the image and the mapping go. The address is taken from
        // segment_, as image_ no longer exists by then.
        XShmDetach(display_, &segment_);
        XSync(display_, False);
        XDestroyImage(image_);
        shmdt(segment_.shmaddr);
    }
    // A copy would detach the same segment and destroy the same image a second time.
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Reads the box into the top left of the image; At then answers in box coordinates.
    void Read(Box area)
    {
        // The image's own size is the amount read, so it shrinks to the box for the call.
        const int fullWidth = image_->width, fullHeight = image_->height;
        // The segment was sized for the whole screen, so a box cut to the full size cannot overrun
        // it.
        width_ = std::min(area.width, fullWidth);
        height_ = std::min(area.height, fullHeight);
        image_->width = width_;
        image_->height = height_;
        XShmGetImage(display_, DefaultRootWindow(display_), image_, area.x, area.y, AllPlanes);
        // Without this the next Read would take the last box for the full size, and the image
        // could only shrink.
        image_->width = fullWidth;
        image_->height = fullHeight;
    }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The server lays the rows out for the box read: 32-bit pixels, no padding.
    std::uint32_t At(int x, int y) const
    {
        // Rows are as wide as the last box read: with width_ 700, At(5, 2) is word 1405. The mask
        // drops the unused top byte, so values compare directly with 0xRRGGBB.
        return reinterpret_cast<const std::uint32_t*>(image_->data)[static_cast<std::ptrdiff_t>(y) * width_ + x] &
               0xFFFFFFu;
    }

private:
    // Borrowed from the XSession, which must outlive this object because the destructor still
    // talks to the server.
    Display* display_;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
    int width_ = 0, height_ = 0;
};

// Looks for one dark pixel, all channels below 0x60, in the rows above the client and at most the
// first 200 columns. Without it a frame whose client is painted but whose menu bar is still blank
// would count as complete.
bool MenuTextShows(const ScreenReader& shot, int menuHeight)
{
    for (int y = 0; y < menuHeight; ++y)
        for (int x = 0; x < std::min(shot.Width(), 200); ++x)
            if (const std::uint32_t p = shot.At(x, y); (p >> 16 & 0xFF) < 0x60 && (p >> 8 & 0xFF) < 0x60 && (p & 0xFF) < 0x60)
                return true;
    return false;
}

// Whether `area` of the unscaled `expected` shows at `origin`, each pixel a scale x scale block.
bool SameArea(const ScreenReader& shot, Point origin, const Image& expected, Box area)
{
    // An area reaching past the pixels read is a mismatch; this also keeps At inside the current
    // box.
    if (origin.y + (area.y + area.height) * scale > shot.Height() ||
        origin.x + (area.x + area.width) * scale > shot.Width())
        return false;
    // The division maps a block back to its source pixel: at scale 2, columns 6 and 7 are both
    // compared with column 3.
    for (int y = area.y * scale; y < (area.y + area.height) * scale; ++y)
        for (int x = area.x * scale; x < (area.x + area.width) * scale; ++x)
            if (shot.At(origin.x + x, origin.y + y) != expected.At(x / scale, y / scale))
                return false;
    return true;
}

// Whether the window shows its whole first picture with the client `dy` below the top.
bool Complete(const Subject& s, const ScreenReader& shot, int dy, const Image& opening)
{
    if (!MenuTextShows(shot, dy))
        return false;
    if (s.name == "floor") {
        const Image fill(ClientSize.x, ClientSize.y, SilverRgb);
        return SameArea(shot, {0, dy}, fill, {0, 0, ClientSize.x, ClientSize.y});
    }
    // For the game just the board and the tray are compared; client pixels outside them do not
    // decide.
    return SameArea(shot, {0, dy}, opening, BoardArea) && SameArea(shot, {0, dy}, opening, TrayArea);
}

// One run from launch to reaped exit. It polls for a new window with the right title, then for its
// complete picture, and asks the window to close. On a subject's first success it also stores the
// menu height in `s`.
Run Measure(XSession& x, ScreenReader& shot, Subject& s, const Image& opening)
{
    Run run;
    // Windows already on the screen are excluded, so a leftover with the same title is not taken
    // for this run's.
    const std::vector<Window> before = x.MappedTopLevels();
    // Taken before Launch, so both times include preparing the environment and the fork.
    const auto start = Clock::now();
    const pid_t pid = Launch(x, s.path);
    auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    Window window = 0;
    const auto deadline = start + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        if (!window) {
            for (Window w : x.MappedTopLevels())
                if (std::find(before.begin(), before.end(), w) == before.end() && x.Title(w) == s.title)
                    window = w;
            if (window)
                run.mapped = since();
        }
        if (window) {
            shot.Read(x.OuterGeometry(window));
            if (!s.menuHeight) {
                // Tries each offset, up to 159 at scale 2. It is slow, which is why the warm-up
                // does it and later runs test one known offset.
                for (int dy = 1; dy < 80 * scale && !s.menuHeight; ++dy)
                    if (Complete(s, shot, dy, opening))
                        s.menuHeight = dy;
            }
            if (s.menuHeight && Complete(s, shot, *s.menuHeight, opening)) {
                run.frame = since();
                break;
            }
        }
        // This pause plus the screen read is the step in which the times are resolved.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (window)
        x.RequestClose(window);
    int status = 0;
    rusage usage{};
    // Up to 500 looks 10 ms apart give the program about five seconds to exit; after that it is
    // killed. A program that showed no window was never asked to close and ends this way.
    for (int waited = 0; waited < 500; ++waited) {
        // wait4 hands back the usage of this one child; a total over all children would mix the
        // runs.
        if (wait4(pid, &status, WNOHANG, &usage) == pid)
            break;
        if (waited == 499) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
        }
        std::this_thread::sleep_for(Ms(10));
    }
    // Follows the shell's convention: a normal exit keeps its code, while SIGKILL gives 128 + 9 =
    // 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakKiB = usage.ru_maxrss;
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    run.cpu = ms(usage.ru_utime) + ms(usage.ru_stime);
    return run;
}

// Takes a copy because it sorts. {1, 2, 4, 9} gives (2 + 4) / 2 = 3. The list must not be empty,
// which main ensures with at least one run.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Summary(const char* what, const std::vector<double>& v, const char* unit)
{
    std::printf("%-26s median %8.2f %s   min %8.2f   max %8.2f\n", what, Median(v), unit,
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
}

// The first line of the command's output without its newline, or an empty string when there is
// none.
std::string Command(const char* command)
{
    std::string out;
    if (FILE* pipe = popen(command, "r")) {
        char line[256];
        if (fgets(line, sizeof line, pipe))
            out = line;
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // Arguments: --scale N first if wanted, the number of pairs, then
    // optionally other builds of the game to measure, each against the same floor.
    if (argc > 2 && std::strcmp(argv[1], "--scale") == 0) {
        scale = std::atoi(argv[2]);
        if (scale < 1 || scale > 4) {
            std::fprintf(stderr, "--scale takes a whole factor from 1 to 4\n");
            return 2;
        }
        // Shifts the arguments so that the run count is argv[1] with or without --scale.
        argc -= 2;
        argv += 2;
    }
    // Text that is no number counts as 0 and so becomes 1 run. With an odd count such as 21 the
    // median is a value really measured.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const int warmups = 2;
    std::vector<Subject> games;
    for (int i = 2; i < argc; ++i)
        games.push_back({"vorlo", argv[i], "Vorlo", std::nullopt});
    if (games.empty())
        games.push_back({"vorlo", VORLO_BINARY, "Vorlo", std::nullopt});
    Subject floor{"floor", VORLO_FLOOR_BINARY, "Floor", std::nullopt};
    const Image opening = Render(Scene::Opening());

    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const std::time_t now = std::time(nullptr);
    char date[64];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    std::printf("start-up bench: machine %s, %ld CPUs, commit %s, %s\n", host, sysconf(_SC_NPROCESSORS_ONLN),
                Command("git -C " VORLO_SOURCE_DIR " describe --always --dirty 2>/dev/null").c_str(), date);
    for (std::size_t g = 0; g < games.size(); ++g)
        std::printf("vorlo %zu: %s\n", g + 1, games[g].path.c_str());
    std::printf("against the floor %s\n", floor.path.c_str());
    std::printf("%d runs of each after %d warm-up runs, %s, screen scale %d\n\n", runs, warmups,
                games.size() == 1 ? "in pairs, order alternating" : "in rounds with the floor, order rotating", scale);

    // The window at its scaled place and size must fit on the screen.
    XSession::Options screen;
    screen.width = std::max(screen.width, 800 * scale);
    screen.height = std::max(screen.height, 540 * scale);
    XSession x(screen);
    ScreenReader shot(x);
    // The results are dropped; these runs fill the caches and the menu heights, and the checks
    // below stop the bench if a height is still missing.
    for (int i = 0; i < warmups; ++i) {
        for (Subject& game : games)
            Measure(x, shot, game, opening);
        Measure(x, shot, floor, opening);
    }
    for (const Subject& game : games)
        if (!game.menuHeight) {
            std::fprintf(stderr, "the first frame was never recognised (%s)\n", game.path.c_str());
            return 1;
        }
    if (!floor.menuHeight) {
        std::fprintf(stderr, "the first frame was never recognised (floor)\n");
        return 1;
    }

    // One entry per round in each list. The floor fills just the first four, and toFirst compares
    // a build with the first one given.
    struct Figures {
        std::vector<double> ms, map, cpu, mib, ratio, extraMiB, toFirst;
    };
    std::vector<Figures> of(games.size());
    Figures floorOf;
    std::printf("%4s %10s", "pair", "floor ms");
    for (std::size_t g = 0; g < games.size(); ++g)
        std::printf(" %8s%zu ms %7s %9s", "vorlo ", g + 1, "ratio", "extra MiB");
    std::printf("\n");
    const std::size_t subjects = games.size() + 1;
    for (int i = 0; i < runs; ++i) {
        // The floor is subject 0; each round starts one further along, so every
        // subject takes every place in the order equally often.
        std::vector<Run> run(subjects);
        for (std::size_t k = 0; k < subjects; ++k) {
            // With two games, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0. Results are stored by
            // subject, so run[0] is the floor whatever the order.
            const std::size_t s = (k + static_cast<std::size_t>(i)) % subjects;
            run[s] = Measure(x, shot, s == 0 ? floor : games[s - 1], opening);
            if (!run[s].frame || run[s].status) {
                std::fprintf(stderr, "pair %d failed: %s frame %.1f status %d\n", i,
                             s == 0 ? "floor" : games[s - 1].path.c_str(), run[s].frame, run[s].status);
                return 1;
            }
        }
        const Run& b = run[0];
        floorOf.ms.push_back(b.frame);
        floorOf.map.push_back(b.mapped);
        floorOf.cpu.push_back(b.cpu);
        floorOf.mib.push_back(b.peakKiB / 1024.0);
        std::printf("%4d %10.1f", i + 1, b.frame);
        for (std::size_t g = 0; g < games.size(); ++g) {
            const Run& a = run[g + 1];
            Figures& f = of[g];
            f.ms.push_back(a.frame);
            f.map.push_back(a.mapped);
            f.cpu.push_back(a.cpu);
            f.mib.push_back(a.peakKiB / 1024.0);
            // Divided within the round, so a slow spell of the machine tends to hit both sides:
            // 150 ms against 100 ms gives 1.5.
            f.ratio.push_back(a.frame / b.frame);
            f.extraMiB.push_back((a.peakKiB - b.peakKiB) / 1024.0);
            f.toFirst.push_back(a.frame / run[1].frame);
            std::printf(" %11.1f %7.3f %9.2f", a.frame, f.ratio.back(), f.extraMiB.back());
        }
        std::printf("\n");
    }
    std::printf("\n");
    Summary("floor first frame", floorOf.ms, "ms");
    Summary("floor window mapped", floorOf.map, "ms");
    Summary("floor CPU, whole run", floorOf.cpu, "ms");
    Summary("floor peak RSS", floorOf.mib, "MiB");
    for (std::size_t g = 0; g < games.size(); ++g) {
        const Figures& f = of[g];
        const std::string n = games.size() == 1 ? "vorlo" : "vorlo " + std::to_string(g + 1);
        Summary((n + " first frame").c_str(), f.ms, "ms");
        Summary((n + " window mapped").c_str(), f.map, "ms");
        Summary((n + " CPU, whole run").c_str(), f.cpu, "ms");
        // A ratio has no unit; two spaces keep the columns in line with "ms".
        Summary(("ratio " + n + "/floor").c_str(), f.ratio, "  ");
        Summary((n + " peak RSS").c_str(), f.mib, "MiB");
        Summary(("RSS " + n + " - floor").c_str(), f.extraMiB, "MiB");
        if (g > 0)
            Summary(("ratio " + n + "/vorlo 1").c_str(), f.toFirst, "  ");
    }
    return 0;
}
