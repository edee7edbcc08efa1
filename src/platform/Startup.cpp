// SPDX-License-Identifier: MIT
// Bringing up the toolkit: scale factors rounded to whole pixels, and start-up
// messages held back so that a missing display or a screen too shallow to
// paint costs the player one line.
#include "platform/Startup.h"

#include "platform/SessionBus.h"

#include <QApplication>
#include <QByteArray>
#include <QScreen>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

QtMessageHandler previousHandler = nullptr;

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::vector<HeldMessage> heldMessages;

// Without a display Qt would print several lines and abort with a core dump; a
// player deserves one line. So while the application starts, Qt's messages
// wait: a fatal one ends the program quietly, the others follow once it runs.
// (qApp cannot tell: it is set before the display is opened.)
// Libraries below Qt, such as the Wayland client, write to stderr directly, so
// while the application starts the descriptor itself points at a pipe.
class HeldStderr {
public:
    HeldStderr()
    {
        std::fflush(stderr);
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved_ < 0 || dup2(ends[1], 2) < 0) {
            close(ends[0]);
            close(ends[1]);
            saved_ = -1;
            return;
        }
        close(ends[1]);
        pipe_ = ends[0];
    }

    // The real stderr, whether held or not.
    int Real() const { return saved_ >= 0 ? saved_ : 2; }

    // Points stderr back and passes on what was written meanwhile.
    void Release()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, 2);
        char buffer[4096];
        for (ssize_t n; (n = read(pipe_, buffer, sizeof buffer)) > 0;)
            if (write(2, buffer, static_cast<std::size_t>(n)) < 0)
                break;
        close(pipe_);
        close(saved_);
        saved_ = pipe_ = -1;
    }

private:
    int saved_ = -1, pipe_ = -1;
};
HeldStderr* heldStderr = nullptr;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        static const char line[] = "vorlo: no display could be opened; set DISPLAY or WAYLAND_DISPLAY\n";
        [[maybe_unused]] const ssize_t written = write(heldStderr ? heldStderr->Real() : 2, line, sizeof line - 1);
        std::_Exit(1);
    }
    heldMessages.push_back({type, QByteArray(context.category ? context.category : "default"), message});
}

void ReleaseHeldMessages()
{
    for (const HeldMessage& held : heldMessages)
        qt_message_output(held.type, QMessageLogContext(nullptr, 0, nullptr, held.category.constData()), held.text);
    heldMessages.clear();
}

// A factor the game takes: finite, and a whole number from 1 to 8 once rounded.
// Larger ones make windows that no screen can hold.
std::optional<int> WholeFactor(const QString& text)
{
    bool ok = false;
    const double factor = text.toDouble(&ok);
    if (!ok || !std::isfinite(factor))
        return std::nullopt;
    const double rounded = std::round(factor);
    if (rounded < 1 || rounded > 8)
        return std::nullopt;
    return static_cast<int>(rounded);
}

// The value as one line: control characters are escaped so that it stays one.
std::string Shown(const QByteArray& value)
{
    std::string shown;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

// One line that names the variable and its value.
void IgnoreScaleVariable(const char* name, const QByteArray& value)
{
    std::fprintf(stderr, "vorlo: ignoring %s=\"%s\": a scale must be a whole number from 1 to 8; starting at scale 1\n",
                 name, Shown(value).c_str());
    qunsetenv(name);
}

// Qt applies the factors that users set by hand as they are, unrounded; they
// round here like the screen's own. A variable that holds anything else is
// ignored whole, as if it were not set.
void RoundScaleVariables()
{
    int whole = 1;
    if (const QByteArray value = qgetenv("QT_SCALE_FACTOR"); !value.isEmpty()) {
        if (const std::optional<int> factor = WholeFactor(QString::fromLocal8Bit(value))) {
            whole = *factor;
            qputenv("QT_SCALE_FACTOR", QByteArray::number(whole));
        } else {
            IgnoreScaleVariable("QT_SCALE_FACTOR", value);
        }
    }
    if (const QByteArray value = qgetenv("QT_SCREEN_SCALE_FACTORS"); !value.isEmpty()) {
        // Either plain factors or screen=factor entries, separated by semicolons;
        // Qt passes over empty entries.
        QStringList entries = QString::fromLocal8Bit(value).split(u';');
        bool usable = true;
        int largest = 1;
        for (QString& entry : entries) {
            if (entry.isEmpty())
                continue;
            const qsizetype eq = entry.lastIndexOf(u'=');
            const std::optional<int> factor = WholeFactor(eq < 0 ? entry : entry.mid(eq + 1));
            usable = usable && factor && eq != 0;
            if (factor) {
                entry = entry.left(eq + 1) + QString::number(*factor);
                largest = std::max(largest, *factor);
            }
        }
        if (!usable) {
            IgnoreScaleVariable("QT_SCREEN_SCALE_FACTORS", value);
        } else if (whole * largest > 8) {
            // Qt multiplies the two; beyond 8 the window no longer fits in memory.
            std::fprintf(stderr,
                         "vorlo: ignoring QT_SCREEN_SCALE_FACTORS=\"%s\": with QT_SCALE_FACTOR=%d the scale would be "
                         "%d, more than 8\n",
                         Shown(value).c_str(), whole, whole * largest);
            qunsetenv("QT_SCREEN_SCALE_FACTORS");
        } else {
            qputenv("QT_SCREEN_SCALE_FACTORS", entries.join(u';').toLocal8Bit());
        }
    }
}

// Qt's raster painting needs 15 bits or more per pixel; on fewer every window
// stays black. The player hears why instead, before any window is shown.
void EndOnScreensTooShallow()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->depth() >= 15)
        return;
    std::fprintf(stderr, "vorlo: the screen's colour depth of %d bits is not supported; it needs 15 bits or more\n",
                 screen->depth());
    std::exit(1);
}

} // namespace

std::unique_ptr<QApplication> StartApplication(int& argc, char** argv)
{
    // Pixel art must stay crisp, so a fractional screen scale rounds to whole pixels.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    RoundScaleVariables();
    KeepFromAutolaunchingABus();
    HeldStderr held;
    heldStderr = &held;
    previousHandler = qInstallMessageHandler(StartupMessageHandler);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previousHandler);
    heldStderr = nullptr;
    held.Release();
    // Like a missing display, a screen too shallow costs the player one line alone.
    EndOnScreensTooShallow();
    ReleaseHeldMessages();
    return app;
}
