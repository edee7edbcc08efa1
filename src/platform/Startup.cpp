// SPDX-License-Identifier: MIT
// Bringing up the toolkit: scale factors rounded to whole pixels, and start-up
// messages held back so that a missing display or a screen too shallow to
// paint costs the player one line that names the cause.
#include "platform/Startup.h"

#include "platform/HeldStderr.h"
#include "platform/SessionBus.h"

#include <QApplication>
#include <QByteArray>
#include <QMetaObject>
#include <QRegularExpression>
#include <QScreen>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

QtMessageHandler previousHandler = nullptr;

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
    bool replaced;
};
std::vector<HeldMessage> heldMessages;
HeldStderr* heldStderr = nullptr;

// Without a display Qt would print several lines and abort with a core dump; a
// player deserves one line that names the cause. So while the application
// starts, Qt's messages wait: a fatal one ends the program with that line, the
// others follow once it runs. (qApp cannot tell: it is set before the display
// is opened.)

// What Qt says while it tries the platform plugins, which the one line replaces.
bool AboutThePlatform(QtMsgType type, const char* category, const QString& text)
{
    return type == QtFatalMsg || QByteArray(category ? category : "").startsWith("qt.qpa") ||
           text.startsWith(u"Failed to create wl_display");
}

QString Quoted(const QString& text) { return u'"' + text + u'"'; }

// The reasons each platform plugin that Qt tried gave up, in the order tried.
QString StartupFailure()
{
    static const QRegularExpression notFound(QStringLiteral("^Could not find the Qt platform plugin \"([^\"]*)\""));
    static const QRegularExpression notLoaded(
        QStringLiteral("^Could not load the Qt platform plugin \"([^\"]*)\".* even though it was found"));
    const QString x11 = qEnvironmentVariable("DISPLAY"), wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    QStringList reasons;
    bool onlyDisplays = true;
    std::optional<QString> x11Tried;
    bool waylandTried = false;
    for (const HeldMessage& held : heldMessages) {
        if (held.text.startsWith(u"could not connect to display "))
            x11Tried = held.text.mid(29).trimmed();
        if (held.text.startsWith(u"Failed to create wl_display"))
            waylandTried = true;
        if (const auto match = notFound.match(held.text); match.hasMatch()) {
            reasons << QStringLiteral("the platform plugin %1 could not be found").arg(Quoted(match.captured(1)));
            onlyDisplays = false;
        } else if (const auto match = notLoaded.match(held.text); match.hasMatch()) {
            const QString plugin = match.captured(1);
            if (plugin == u"xcb" && x11Tried) {
                reasons << (x11Tried->isEmpty() ? QStringLiteral("DISPLAY is not set")
                                                : QStringLiteral("the X display %1 could not be opened").arg(*x11Tried));
            } else if (plugin.startsWith(u"wayland") && waylandTried) {
                QString reason = wayland.isEmpty()
                                     ? QStringLiteral("WAYLAND_DISPLAY is not set")
                                     : QStringLiteral("the Wayland display %1 could not be opened").arg(wayland);
                if (!wayland.isEmpty() && !wayland.startsWith(u'/') && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
                    reason += QStringLiteral(" (XDG_RUNTIME_DIR is not set)");
                reasons << reason;
            } else {
                reasons << QStringLiteral("the platform plugin %1 could not be started").arg(Quoted(plugin));
                onlyDisplays = false;
            }
            x11Tried.reset();
            waylandTried = false;
        }
    }
    reasons.removeDuplicates();
    if (onlyDisplays && !reasons.isEmpty() && x11.isEmpty() && wayland.isEmpty())
        return QStringLiteral("no display is set; set DISPLAY or WAYLAND_DISPLAY");
    if (reasons.isEmpty()) {
        // A plugin that gave up in its own words: Qt's first line says it best.
        QString cause = QStringLiteral("the toolkit could not start");
        for (const HeldMessage& held : heldMessages)
            if (held.type == QtFatalMsg)
                cause = held.text.section(u'\n', 0, 0);
        const QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM").section(u';', 0, 0).section(u':', 0, 0);
        return chosen.isEmpty() ? cause
                                : QStringLiteral("the platform plugin %1 could not be started: %2").arg(Quoted(chosen), cause);
    }
    return reasons.join(QStringLiteral("; "));
}

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool replaced = AboutThePlatform(type, context.category, message);
    const std::string formatted = (qFormatLogMessage(type, context, message) + u'\n').toStdString();
    heldMessages.push_back({type, QByteArray(context.category ? context.category : "default"), message, replaced});
    if (heldStderr)
        heldStderr->Hold(formatted, replaced);
    if (type != QtFatalMsg)
        return;
    std::string out;
    if (heldStderr && heldStderr->Holding()) {
        heldStderr->Release(true);
    } else {
        for (const HeldMessage& held : heldMessages)
            if (!held.replaced)
                out += (held.text + u'\n').toStdString();
    }
    out += "vorlo: " + StartupFailure().toStdString() + "\n";
    [[maybe_unused]] const ssize_t written = write(2, out.data(), out.size());
    std::_Exit(1);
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
    const auto held = std::make_shared<HeldStderr>();
    heldStderr = held.get();
    previousHandler = qInstallMessageHandler(StartupMessageHandler);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previousHandler);
    heldStderr = nullptr;
    held->Release(false);
    // Reaped once the event loop runs, not on the way to the first frame; an
    // application that ends first reaps it as the call goes with it.
    QMetaObject::invokeMethod(app.get(), [held] { held->Reap(); }, Qt::QueuedConnection);
    // Like a missing display, a screen too shallow costs the player one line alone.
    EndOnScreensTooShallow();
    ReleaseHeldMessages();
    return app;
}
