#include "RoleAccessible.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace platform {

namespace {

constexpr const char* AnnouncedRole = "scrivoluxAccessibleRole";

QAccessibleInterface* RoleFactory(const QString&, QObject* Object) {
    auto* widget = qobject_cast<QWidget*>(Object);
    if (!widget || !widget->property(AnnouncedRole).isValid()) {
        return nullptr;
    }
    return new QAccessibleWidget(
        widget, static_cast<QAccessible::Role>(widget->property(AnnouncedRole).toInt()));
}

} // namespace

void AnnounceRole(QWidget* Widget, QAccessible::Role Role) {
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(RoleFactory);
        return true;
    }();
    Widget->setProperty(AnnouncedRole, static_cast<int>(Role));
    // An interface Qt made already keeps its role; the next look goes to the factory.
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(Widget);
        existing && existing->role() != Role) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    }
}

} // namespace platform
