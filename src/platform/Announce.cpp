// SPDX-License-Identifier: MIT
// Changes on an image's one accessible object, sent to a listening screen reader.
#include "platform/Announce.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QWidget>

void NotifySelectedChanged(QWidget* view, bool selected)
{
    // The bridge passes the selected state on with selection events, not with state changes.
    QAccessibleEvent event(view, selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
    QAccessible::updateAccessibility(&event);
}

void NotifyDescriptionChanged(QWidget* view)
{
    // Qt 6.4's bridge sends a changed description or name with the object in
    // place of the text: a screen reader can neither speak it nor keep its
    // copy of the text right. So the change goes out here with the text, as
    // the bridge would send it: on the bridge's own connection (the toolkit
    // names it "a11y") and from the object's path there, so that it comes from
    // the cell's one object, and a screen reader reads the focused cell's new
    // text unasked. Later Qt bridges send the text themselves.
    if (!QAccessible::isActive())
        return;
    QDBusConnection bridge(QStringLiteral("a11y"));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view);
    if (!bridge.isConnected() || !face)
        return;
    const QString path = QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(face));
    QDBusMessage change = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"),
                                                     QStringLiteral("PropertyChange"));
    change << QStringLiteral("accessible-description") << 0 << 0
           << QVariant::fromValue(QDBusVariant(face->text(QAccessible::Description))) << QVariantMap();
    bridge.send(change);
}
