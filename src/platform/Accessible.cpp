// SPDX-License-Identifier: MIT
// Screen readers' view of the layer: the application under its title, images
// as buttons in named groups, hit tests that find what a press reaches, and
// actions that take the same path as the mouse and answer at once.
#include "platform/Accessible.h"

#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/Image.h"
#include "platform/MessageBox.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <vector>

namespace {

QAccessibleInterface* Face(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

// A modal box holds back the mouse from every other window; actions too.
bool BlockedByModal(const QWidget* widget)
{
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        modal = OpenMessageBox();
    return modal && modal != widget->window();
}

// The bridge answers a call only once the action returns, and a command may
// open a modal box whose loop runs until the box closes: so the work waits
// for the next turn of the event loop, and the caller has its answer first.
template <class Work> void Later(QObject* context, Work work)
{
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

QRect OnScreen(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

int IndexIn(const std::vector<QWidget*>& widgets, const QAccessibleInterface* child)
{
    for (std::size_t i = 0; i < widgets.size(); ++i)
        if (child && widgets[i] == child->object())
            return static_cast<int>(i);
    return -1;
}

QAccessibleInterface* FaceAt(const std::vector<QWidget*>& widgets, int index)
{
    return index >= 0 && index < static_cast<int>(widgets.size()) ? Face(widgets[static_cast<std::size_t>(index)])
                                                                   : nullptr;
}

// Qt names the application after its binary; a screen reader should say its title.
class ApplicationFace : public QAccessibleApplication {
public:
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QGuiApplication::applicationDisplayName();
        return QAccessibleApplication::text(t);
    }
};

// An image control: a button when it takes clicks, a group when it stands for
// other images, else what the toolkit makes of a plain widget.
class ImageFace : public QAccessibleWidget {
public:
    explicit ImageFace(QWidget* view) : QAccessibleWidget(view) {}

    QAccessible::Role role() const override
    {
        const TImage* image = Image();
        if (image && !image->AccessibleMembers().empty())
            return QAccessible::Grouping;
        if (image && image->OnClick)
            return QAccessible::Button;
        return QAccessibleWidget::role();
    }

    QString text(QAccessible::Text t) const override
    {
        const TImage* image = Image();
        if (t == QAccessible::Description && image)
            return QString::fromStdString(image->AccessibleDescription());
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (const TImage* image = Image())
            state.selected = image->AccessibleSelected();
        return state;
    }

    QAccessibleInterface* parent() const override
    {
        const TImage* image = Image();
        if (image && image->AccessibleGroup())
            return Face(ImageView::Of(*image->AccessibleGroup()));
        return QAccessibleWidget::parent();
    }

    // A member of a group reaches only as far as the members stacked above it
    // leave it: a screen reader that takes the first member in order that
    // holds a point then finds the one that a press there reaches.
    QRect rect() const override
    {
        const QRect whole = QAccessibleWidget::rect();
        const TImage* image = Image();
        const TImage* group = image ? image->AccessibleGroup() : nullptr;
        QWidget* parent = widget()->parentWidget();
        if (!group || !parent || whole.isEmpty())
            return whole;
        QRegion shown(whole);
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(widget()) + 1; i < siblings.size(); ++i) {
            const TImage* above = ImageView::ImageOf(siblings[i]);
            if (above && above->AccessibleGroup() == group && ImageView::Of(*above)->isVisible())
                shown -= OnScreen(ImageView::Of(*above));
        }
        return shown.boundingRect();
    }

    int childCount() const override { return static_cast<int>(Members().size()); }

    QAccessibleInterface* child(int index) const override { return FaceAt(Members(), index); }

    int indexOfChild(const QAccessibleInterface* child) const override { return IndexIn(Members(), child); }

    // The member a press at the point reaches: the topmost image there, if it is one of ours.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QWidget* parent = widget()->parentWidget();
        if (!parent || Members().empty())
            return nullptr;
        const TImage* hit = ImageView::ImageOf(parent->childAt(parent->mapFromGlobal(QPoint(x, y))));
        return hit && hit->AccessibleGroup() == Image() ? Face(ImageView::Of(*hit)) : nullptr;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        const TImage* image = Image();
        if (!image || !image->OnClick)
            return names;
        names << pressAction();
        if (!image->AccessibleRightPressName().empty())
            names << RightPressName();
        return names;
    }

    QString localizedActionName(const QString& name) const override
    {
        const TImage* image = Image();
        if (image && !image->AccessibleRightPressName().empty() && name == RightPressName())
            return QString::fromStdString(image->AccessibleRightPressLocalizedName());
        return QAccessibleWidget::localizedActionName(name);
    }

    // This toolkit's bridge passes on descriptions but no localized names.
    QString localizedActionDescription(const QString& name) const override
    {
        const TImage* image = Image();
        if (image && !image->AccessibleRightPressName().empty() && name == RightPressName())
            return QString::fromStdString(image->AccessibleRightPressLocalizedName());
        return QAccessibleWidget::localizedActionDescription(name);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // As a mouse press would: the image takes the focus, the ring hides, and
    // the press or the click raises the image's own events.
    void doAction(const QString& name) override
    {
        if (!actionNames().contains(name))
            return;
        const bool click = name == pressAction();
        QWidget* view = widget();
        Later(view, [view, click] {
            TImage* image = ImageView::ImageOf(view);
            if (!image || BlockedByModal(view))
                return;
            FormView::Pressed(*view);
            image->SetFocus();
            if (click)
                image->Click();
            else
                image->RightPress();
        });
    }

private:
    TImage* Image() const { return ImageView::ImageOf(object()); }

    QString RightPressName() const { return QString::fromStdString(Image()->AccessibleRightPressName()); }

    std::vector<QWidget*> Members() const
    {
        std::vector<QWidget*> out;
        if (const TImage* image = Image())
            for (const TImage* member : image->AccessibleMembers())
                out.push_back(ImageView::Of(*member));
        return out;
    }
};

// A form's client area holds its images, those in a group through their group.
class ClientFace : public QAccessibleWidget {
public:
    explicit ClientFace(QWidget* client) : QAccessibleWidget(client) {}

    int childCount() const override { return static_cast<int>(Shown().size()); }

    QAccessibleInterface* child(int index) const override { return FaceAt(Shown(), index); }

    int indexOfChild(const QAccessibleInterface* child) const override { return IndexIn(Shown(), child); }

    // What a press at the point reaches, or the group that holds it.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QWidget* hit = widget()->childAt(widget()->mapFromGlobal(QPoint(x, y)));
        while (hit && hit->parentWidget() != widget())
            hit = hit->parentWidget();
        if (const TImage* image = ImageView::ImageOf(hit); image && image->AccessibleGroup())
            hit = ImageView::Of(*image->AccessibleGroup());
        return hit ? Face(hit) : nullptr;
    }

private:
    std::vector<QWidget*> Shown() const
    {
        std::vector<QWidget*> out;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            // What the form draws over its images takes no press and holds nothing to find.
            if (!child || child->isWindow() || child->testAttribute(Qt::WA_TransparentForMouseEvents))
                continue;
            const TImage* image = ImageView::ImageOf(child);
            if (!image || !image->AccessibleGroup())
                out.push_back(child);
        }
        return out;
    }
};

QString WithoutMnemonic(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// A command on the menu bar. Qt's own would run the command inside the
// screen reader's call, and the help box would keep that call waiting.
class MenuCommandFace : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuCommandFace(QMenuBar* bar, QAction* action) : bar_(bar), action_(action) {}

    bool isValid() const override { return bar_ && action_; }
    QObject* object() const override { return action_; }
    QWindow* window() const override { return bar_ ? bar_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return Face(bar_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && action_ ? WithoutMnemonic(action_->text()) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        return bar_->actionGeometry(action_).translated(bar_->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        state.invisible = !bar_->isVisible() || !action_->isVisible();
        state.disabled = !action_->isEnabled();
        state.focused = bar_->activeAction() == action_;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override
    {
        if (name != pressAction() || !isValid())
            return;
        QPointer<QMenuBar> bar = bar_;
        Later(action_, [bar, action = action_.data()] {
            if (bar && action->isEnabled() && !BlockedByModal(bar))
                action->trigger();
        });
    }

private:
    QPointer<QMenuBar> bar_;
    QPointer<QAction> action_;
};

QAccessibleInterface* FaceFactory(const QString&, QObject* object)
{
    if (object == qApp)
        return new ApplicationFace;
    if (auto* action = qobject_cast<QAction*>(object)) {
        auto* bar = qobject_cast<QMenuBar*>(action->parent());
        return bar && !action->menu() && !action->isSeparator() ? new MenuCommandFace(bar, action) : nullptr;
    }
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (ImageView::ImageOf(widget))
        return new ImageFace(widget);
    if (FormView::IsClient(widget))
        return new ClientFace(widget);
    return nullptr;
}

} // namespace

void InstallAccessibility()
{
    // The last factory installed is asked first, and the toolkit installs its own with the application.
    QAccessible::removeFactory(FaceFactory);
    QAccessible::installFactory(FaceFactory);
}
