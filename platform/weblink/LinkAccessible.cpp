#include "LinkAccessible.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>

namespace platform {

namespace {

constexpr char LinkAddress[] = "scxLinkAddress";

class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(QLabel* Label) : QAccessibleWidget(Label, QAccessible::Link) {}

    QString text(QAccessible::Text Kind) const override {
        const auto* label = static_cast<const QLabel*>(widget());
        switch (Kind) {
        case QAccessible::Name:
            return label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
        case QAccessible::Description:
            return label->property(LinkAddress).toString();
        default:
            return QAccessibleWidget::text(Kind);
        }
    }
    QStringList actionNames() const override {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& Action) override {
        if (Action != pressAction()) {
            QAccessibleWidget::doAction(Action);
            return;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(widget(), &press);
    }
};

QAccessibleInterface* LinkFactory(const QString& ClassName, QObject* Object) {
    auto* label = qobject_cast<QLabel*>(Object);
    if (ClassName != u"QLabel" || !label || !label->property(LinkAddress).isValid()) {
        return nullptr;
    }
    return new LinkAccessible(label);
}

} // namespace

void AnnounceAsLink(QLabel* Label, const QString& Address) {
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(LinkFactory);
        return true;
    }();
    Label->setProperty(LinkAddress, Address);
    // Setting the text made Qt describe the label already; the next look goes to the factory.
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(Label);
        existing && existing->role() != QAccessible::Link) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    }
}

} // namespace platform
