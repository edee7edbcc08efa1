// SPDX-License-Identifier: MIT
// The message box and the error box: captioned with the application's title,
// centred on the screen frame and all, offering to be moved and closed only.
#include "platform/Controls.h"

#include "platform/Widgets.h"
#include "platform/X11Frame.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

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

// A box that keeps its frame centred on the screen: placed before it is shown
// with the frame the window manager says it will give, and placed again
// should the frame turn out otherwise.
class MessageBox : public QDialog {
public:
    explicit MessageBox(QWidget* parent)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint)
    {
        setWindowModality(Qt::ApplicationModal);
    }

    // Sizes the box to its contents and puts it in its place, unshown.
    void Prepare()
    {
        adjustSize();
        setFixedSize(size());
        X11OfferMoveAndCloseOnly(*this);
        placedFrame_ = X11ExpectedFrame(*this).value_or(QMargins());
        Place();
    }

protected:
    bool event(QEvent* event) override
    {
        // The frame as the window manager reports it once the box is shown;
        // none is reported until it has put one around the box.
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible()) {
            const QMargins frame = FrameMargins();
            if (!frame.isNull() && frame != placedFrame_) {
                placedFrame_ = frame;
                Place();
            }
        }
        return QDialog::event(event);
    }

private:
    QMargins FrameMargins() const
    {
        const QRect outer = frameGeometry(), inner = geometry();
        return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                outer.bottom() - inner.bottom()};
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
};

// The box as assistive technology sees it: a dialog that holds the
// application until it is closed.
class MessageBoxAccessible : public QAccessibleWidget {
public:
    explicit MessageBoxAccessible(QWidget* box) : QAccessibleWidget(box, QAccessible::Dialog) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.modal = widget()->isModal();
        return state;
    }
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
    box.setWindowTitle(QString::fromStdString(Application ? Application->Title : std::string()));

    auto* label = new QLabel(QString::fromStdString(text), &box);
    label->setWordWrap(true);
    label->setFixedSize(TextSize(*label, label->text(), ScreenArea(MainWindow()).width() / 2));

    auto* ok = new QPushButton(QStringLiteral("OK"), &box);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);

    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addStretch();
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    box.Prepare();
    // Esc, the close box and the window manager's close all reject the
    // dialog; like OK, each closes the box and the caller goes on.
    box.exec();
}

void TApplication::ShowException(const std::exception& error)
{
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(Title), QString::fromUtf8(error.what()),
                    QMessageBox::Ok, MainWindow());
    box.exec();
}
