// SPDX-License-Identifier: MIT
// Bringing up the toolkit: scale factors rounded to whole pixels, and start-up
// messages held back so that a missing display costs the player one line.
#include "platform/Startup.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

QString RoundedFactor(const QString& text)
{
    bool ok = false;
    const double factor = text.toDouble(&ok);
    if (!ok || !(factor > 0))
        return text;
    return QString::number(std::max(1L, std::lround(factor)));
}

// Qt applies the factors that users set by hand as they are, unrounded; they
// round here like the screen's own. A value Qt cannot read stays for Qt to judge.
void RoundScaleVariables()
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", RoundedFactor(qEnvironmentVariable("QT_SCALE_FACTOR")).toLatin1());
    if (qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS")) {
        // Either plain factors or screen=factor entries, separated by semicolons.
        QStringList entries = qEnvironmentVariable("QT_SCREEN_SCALE_FACTORS").split(u';');
        for (QString& entry : entries) {
            const qsizetype eq = entry.indexOf(u'=');
            entry = eq < 0 ? RoundedFactor(entry) : entry.left(eq + 1) + RoundedFactor(entry.mid(eq + 1));
        }
        qputenv("QT_SCREEN_SCALE_FACTORS", entries.join(u';').toUtf8());
    }
}

} // namespace

std::unique_ptr<QApplication> StartApplication(int& argc, char** argv)
{
    // Pixel art must stay crisp, so a fractional screen scale rounds to whole pixels.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    RoundScaleVariables();
    HeldStderr held;
    heldStderr = &held;
    previousHandler = qInstallMessageHandler(StartupMessageHandler);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previousHandler);
    heldStderr = nullptr;
    held.Release();
    ReleaseHeldMessages();
    return app;
}
