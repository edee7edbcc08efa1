// SPDX-License-Identifier: MIT
// Bringing up the toolkit: scale factors rounded to whole pixels where the
// window system takes no fractional ones, UTF-8 in a locale that names no
// character set, and the toolkit's start-up messages held back so that a
// missing display or a screen too shallow to paint costs the player one line
// that names the cause.
#include "platform/Startup.h"

#include "platform/SessionBus.h"

#include <QApplication>
#include <QByteArray>
#include <QRegularExpression>
#include <QScreen>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <locale.h>
#include <unistd.h>

namespace {

// Without a display Qt would print several lines and abort with a core dump; a
// player deserves one line that names the cause. So while the application
// starts, what the toolkit says waits: a fatal message ends the program with
// that line, the rest follows once it runs. (qApp cannot tell: it is set
// before the display is opened.) Qt's messages come through its handler, the
// Wayland client library's through its own log handler.
struct HeldMessage {
    QtMsgType type;
    QString text;
    // As it is written to stderr, whole lines.
    std::string written;
    bool replaced;
};

std::mutex heldLock;
std::vector<HeldMessage> heldMessages;
bool holding = false;
QtMessageHandler previousHandler = nullptr;

// What the failure's one line says instead: Qt's words on the platform plugins
// it tried, and the Wayland library's on its runtime directory.
bool ReplacedByTheLine(QtMsgType type, const char* category, const QString& text)
{
    return type == QtFatalMsg || QByteArray(category ? category : "").startsWith("qt.qpa") ||
           text.startsWith(u"Failed to create wl_display") || text.startsWith(u"error: XDG_RUNTIME_DIR");
}

void Hold(QtMsgType type, const char* category, const QString& text, std::string written)
{
    heldMessages.push_back({type, text, std::move(written), ReplacedByTheLine(type, category, text)});
}

void WriteToStderr(const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = write(2, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        at += static_cast<std::size_t>(n);
    }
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
    const std::lock_guard lock(heldLock);
    Hold(type, context.category, message, (qFormatLogMessage(type, context, message) + u'\n').toStdString());
    if (type != QtFatalMsg)
        return;
    std::string out;
    for (const HeldMessage& held : heldMessages)
        if (!held.replaced)
            out += held.written;
    out += "vorlo: " + StartupFailure().toStdString() + "\n";
    WriteToStderr(out);
    std::_Exit(1);
}

// Passes on what waited, in the order it came; `shown` false drops it instead.
void EndHolding(bool shown)
{
    const std::lock_guard lock(heldLock);
    holding = false;
    std::string out;
    for (const HeldMessage& held : heldMessages)
        out += held.written;
    heldMessages.clear();
    if (shown)
        WriteToStderr(out);
}

// What the Wayland client library logs, as its own handler prints it: it
// waits with Qt's messages while the toolkit starts.
void WaylandLog(const char* format, std::va_list arguments)
{
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (size < 0)
        return;
    std::string line(static_cast<std::size_t>(size) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, arguments);
    line.resize(static_cast<std::size_t>(size));
    const std::lock_guard lock(heldLock);
    if (!holding) {
        WriteToStderr(line);
        return;
    }
    Hold(QtWarningMsg, nullptr, QString::fromStdString(line), line);
}

// Whether Qt may try its Wayland plugin: one named by -platform or
// QT_QPA_PLATFORM, or, with neither, a Wayland display or session.
bool WaylandMayBeTried(int argc, char** argv)
{
    QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            chosen = argv[i + 1];
    if (!chosen.isEmpty())
        return chosen.contains("wayland");
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

// The Wayland library is the plugin's to load, so the game does not link it:
// loaded here first, it is the same library the plugin then finds.
void HoldTheWaylandLog()
{
    using LogHandler = void (*)(const char*, std::va_list);
    void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_GLOBAL);
    if (!library)
        return;
    if (const auto setHandler =
            reinterpret_cast<void (*)(LogHandler)>(dlsym(library, "wl_log_set_handler_client")))
        setHandler(WaylandLog);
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

// Qt rounds the scale a Wayland compositor offers by the same policy as an X
// screen's. Drawn at a rounded scale, a window is resampled by the compositor
// and its pictures blur; drawn at the output's own scale, each picture pixel
// is a block of whole device pixels. Qt speaks the fractional-scale protocol
// from 6.5. An X screen's scale still rounds: no compositor resamples there,
// and a whole scale keeps every block the same size.
bool FractionalScalesTaken(int argc, char** argv)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            chosen = argv[i + 1];
    if (!chosen.isEmpty())
        return chosen.startsWith("wayland");
    return WaylandMayBeTried(argc, argv);
#else
    (void)argc;
    (void)argv;
    return false;
#endif
}

// The policy is the game's: one set from outside would make Qt warn, as it
// takes it only once the application exists.
void ChooseScaleRounding(int argc, char** argv)
{
    qunsetenv("QT_SCALE_FACTOR_ROUNDING_POLICY");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(FractionalScalesTaken(argc, argv)
                                                             ? Qt::HighDpiScaleFactorRoundingPolicy::PassThrough
                                                             : Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

// When a compositor first tells the fractional scale, Qt's Wayland plugin may
// draw before it has told the window, then warns of its own stale value, which
// it has just put right; the player has nothing to do about it.
void PassOnMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(u"The cached device pixel ratio value was stale"))
        return;
    previousHandler(type, context, message);
}

// Qt's raster painting needs 15 bits or more per pixel; on fewer every window
// stays black. The player hears why instead, before any window is shown.
void EndOnScreensTooShallow()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->depth() >= 15)
        return;
    EndHolding(false);
    std::fprintf(stderr, "vorlo: the screen's colour depth of %d bits is not supported; it needs 15 bits or more\n",
                 screen->depth());
    std::exit(1);
}

// Qt 6.8 and later switch a locale that names no character set to UTF-8 for
// the character type themselves, and say so in four lines at every start. The
// game's texts are UTF-8 in every locale, so it makes that choice itself,
// before the toolkit reads the environment; every other category stays as set.
void ChooseUtf8WhereTheLocaleNamesNoCharacterSet()
{
    // The variable that decides the character type, in setlocale's order; an empty one counts as unset.
    const char* chosen = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(name); value && *value) {
            chosen = value;
            break;
        }
    if (chosen && std::strcmp(chosen, "C") != 0 && std::strcmp(chosen, "POSIX") != 0)
        return;
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (!utf8)
        return;
    freelocale(utf8);
    // LC_ALL outranks LC_CTYPE, so each other category takes its value by name instead.
    if (const char* all = std::getenv("LC_ALL"); all && *all) {
        const std::string value = all;
        for (const char* name : {"LC_COLLATE", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_MESSAGES", "LC_PAPER",
                                 "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
            setenv(name, value.c_str(), 1);
        unsetenv("LC_ALL");
    }
    setenv("LC_CTYPE", "C.UTF-8", 1);
}

} // namespace

std::unique_ptr<QApplication> StartApplication(int& argc, char** argv)
{
    ChooseScaleRounding(argc, argv);
    RoundScaleVariables();
    ChooseUtf8WhereTheLocaleNamesNoCharacterSet();
    KeepFromAutolaunchingABus();
    // With fatal warnings or criticals Qt aborts as soon as the handler
    // returns, and what waited would be lost: Qt then speaks for itself.
    holding = qEnvironmentVariableIsEmpty("QT_FATAL_WARNINGS") && qEnvironmentVariableIsEmpty("QT_FATAL_CRITICALS");
    if (holding && WaylandMayBeTried(argc, argv))
        HoldTheWaylandLog();
    if (holding)
        previousHandler = qInstallMessageHandler(StartupMessageHandler);
    auto app = std::make_unique<QApplication>(argc, argv);
    if (holding)
        qInstallMessageHandler(previousHandler);
    previousHandler = qInstallMessageHandler(PassOnMessage);
    // Like a missing display, a screen too shallow costs the player one line alone.
    EndOnScreensTooShallow();
    EndHolding(true);
    return app;
}
