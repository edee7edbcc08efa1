// SPDX-License-Identifier: MIT
// The message box and the error box: captioned with the application's title,
// centred on the screen frame and all, offering to be moved and closed only.
#include "platform/Controls.h"

#include "platform/Touch.h"
#include "platform/Widgets.h"
#include "platform/X11.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>
#include <optional>

namespace {

QWidget* MainWindow()
{
    return Application && Application->MainForm() ? Widgets::WindowOf(*Application->MainForm()) : nullptr;
}

QRect ScreenArea(const QWidget* near)
{
    const QScreen* screen = near ? near->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

QPointer<QWidget> openBox;

// A box that keeps its frame centred on the screen: placed before it is shown
// with the frame the window manager says it will give, and placed again
// should the frame turn out otherwise.
class MessageBox : public QDialog {
public:
    explicit MessageBox(QWidget* parent)
        : QDialog(parent, OnWayland() ? Qt::Dialog | Qt::FramelessWindowHint
                                      : Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    {
        // On Wayland the box holds the other windows itself (see BlockedWhileOpen).
        setWindowModality(OnWayland() ? Qt::NonModal : Qt::ApplicationModal);
    }

    // Sizes the box to its contents and puts it in its place, unshown.
    void Prepare()
    {
        adjustSize();
        setFixedSize(size());
        // Made directly: asking a dialog for its window id makes its parent's
        // children native too, and the main window would then keep showing
        // whatever cursor it showed at that moment.
        create();
        X11OfferMoveAndCloseOnly(*this);
        // Where the window manager does not tell beforehand, the main window's
        // frame is the likeliest, and the watch corrects it once the box shows.
        placedFrame_ = X11ExpectedFrame(*this).value_or(parentWidget() ? FrameMargins(*parentWidget()) : QMargins());
        // Some window managers tell the frame only once the box is shown,
        // and without moving it, so that Qt reports no change.
        frameWatch_ = X11WatchFrame(*this, [this](const QMargins& frame) {
            told_ = true;
            Reframe(frame);
        });
        Place();
    }

protected:
    bool event(QEvent* event) override
    {
        // The frame as the window manager reports it once the box is shown;
        // none is reported until it has put one around the box. Once the
        // manager has told the frame itself, Qt's own reckoning of it, which
        // may differ by a pixel or lag behind, would only move the box away.
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible() && !told_)
            Reframe(FrameMargins(*this));
        return QDialog::event(event);
    }

    void paintEvent(QPaintEvent* event) override
    {
        QDialog::paintEvent(event);
        if (!(windowFlags() & Qt::FramelessWindowHint))
            return;
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    static QMargins FrameMargins(const QWidget& window)
    {
        const QRect outer = window.frameGeometry(), inner = window.geometry();
        return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                outer.bottom() - inner.bottom()};
    }

    void Reframe(const QMargins& frame)
    {
        if (frame.isNull() || frame == placedFrame_)
            return;
        placedFrame_ = frame;
        Place();
    }

    void Place()
    {
        const QRect area = ScreenArea(parentWidget());
        const QSize outer = size().grownBy(placedFrame_);
        const QPoint corner(area.x() + (area.width() - outer.width()) / 2,
                            area.y() + (area.height() - outer.height()) / 2);
        // Placed by its inside, which the window manager keeps where it is
        // asked for, whatever Qt believes of the frame.
        setGeometry(QRect(corner + QPoint(placedFrame_.left(), placedFrame_.top()), size()));
    }

    QMargins placedFrame_;
    // Whether the window manager has set the frame's extents on the box.
    bool told_ = false;
    std::unique_ptr<QObject> frameWatch_;
};

// The box as assistive technology sees it: a dialog that holds the
// application until it is closed.
class MessageBoxAccessible : public QAccessibleWidget {
public:
    explicit MessageBoxAccessible(QWidget* box) : QAccessibleWidget(box, QAccessible::Dialog) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.modal = true;
        return state;
    }
};

// Qt's own title bar on Wayland offers minimising and maximising, which a
// message box does not; there the box has this one, to move it by and to
// close it from.
class TitleBar : public QWidget {
public:
    TitleBar(QDialog& box, const QString& caption) : QWidget(&box), box_(box)
    {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 1, 1, 1);
        auto* title = new QLabel(caption, this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        auto* close = new QToolButton(this);
        close->setText(QStringLiteral("\u00D7"));
        close->setAutoRaise(true);
        close->setFocusPolicy(Qt::NoFocus);
        close->setAccessibleName(QStringLiteral("Κλείσιμο"));
        QObject::connect(close, &QToolButton::clicked, &box, &QDialog::reject);
        row->addWidget(title, 1);
        row->addWidget(close);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && box_.windowHandle())
            box_.windowHandle()->startSystemMove();
    }

private:
    QDialog& box_;
};

// On Wayland Qt drops a close request for a window that a modal box blocks,
// and offers no hook below that check; yet closing the main window must end
// the game. So there the box is not modal to Qt: this filter keeps input from
// the other windows while the box is open, and a close request from the
// window system reaches the main window, which takes the box with it.
class BlockedWhileOpen : public QObject {
public:
    explicit BlockedWhileOpen(QDialog& box) : box_(box) { qApp->installEventFilter(this); }
    ~BlockedWhileOpen() override { qApp->removeEventFilter(this); }
    BlockedWhileOpen(const BlockedWhileOpen&) = delete;
    BlockedWhileOpen& operator=(const BlockedWhileOpen&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() == &box_)
            return false;
        switch (event->type()) {
        case QEvent::Close:
            if (widget->isWindow() && event->spontaneous())
                box_.reject();
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
        }
    }

private:
    QDialog& box_;
};

QAccessibleInterface* MessageBoxFactory(const QString&, QObject* object)
{
    auto* box = dynamic_cast<MessageBox*>(object);
    return box ? new MessageBoxAccessible(box) : nullptr;
}

// As wide as the text needs, but no line wider than half the screen.
QSize TextSize(const QLabel& label, const QString& text, int widest)
{
    const QRect wrapped =
        label.fontMetrics().boundingRect(QRect(0, 0, widest, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, text);
    const int width = std::max(1, std::min(widest, wrapped.width()));
    return {width, label.heightForWidth(width)};
}

} // namespace

void ShowMessage(const std::string& text)
{
    static const bool factory = (QAccessible::installFactory(MessageBoxFactory), true);
    (void)factory;

    MessageBox box(MainWindow());
    const QString caption = QString::fromStdString(Application ? Application->Title : std::string());
    box.setWindowTitle(caption);

    auto* label = new QLabel(QString::fromStdString(text), &box);
    label->setWordWrap(true);
    label->setFixedSize(TextSize(*label, label->text(), ScreenArea(MainWindow()).width() / 2));

    auto* ok = new QPushButton(QStringLiteral("OK"), &box);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);

    auto* outer = new QVBoxLayout(&box);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* layout = outer;
    if (box.windowFlags() & Qt::FramelessWindowHint) {
        outer->setContentsMargins(1, 1, 1, 1);
        outer->setSpacing(0);
        outer->addWidget(new TitleBar(box, caption));
        layout = new QVBoxLayout;
        const QStyle* style = box.style();
        layout->setContentsMargins(style->pixelMetric(QStyle::PM_LayoutLeftMargin),
                                   style->pixelMetric(QStyle::PM_LayoutTopMargin),
                                   style->pixelMetric(QStyle::PM_LayoutRightMargin),
                                   style->pixelMetric(QStyle::PM_LayoutBottomMargin));
        outer->addLayout(layout);
    }
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addStretch();
    layout->addLayout(row);

    box.Prepare();
    openBox = &box;
    // The box holds back the cells, and with them the lifts of fingers on them.
    Touch::EndAll();
    // Esc, the close box and the window manager's close all reject the
    // dialog; like OK, each closes the box and the caller goes on.
    if (box.isModal()) {
        box.exec();
        openBox = nullptr;
        return;
    }
    BlockedWhileOpen blocked(box);
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    box.activateWindow();
    loop.exec();
    openBox = nullptr;
}

QWidget* Widgets::OpenMessageBox() { return openBox; }

void TApplication::ShowException(const std::exception& error)
{
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(Title), QString::fromUtf8(error.what()),
                    QMessageBox::Ok, MainWindow());
    Touch::EndAll();
    box.exec();
}
