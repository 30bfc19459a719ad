#pragma once
// The mnemonics of a window's controls, as Alt+key reaches them: a button's or a group's own, a
// label's for its buddy. Plain Qt, so that a program a test starts can walk its windows too.

#include <QAbstractButton>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <map>

namespace scxtest {

// Each key that more than one control of Window answers, with the controls' names; empty when
// none is shared. Controls hidden for good (not visible to Window) answer no key.
[[nodiscard]] inline QStringList SharedMnemonics(const QWidget& Window) {
    std::map<QString, QStringList> byKey;
    for (const QWidget* control : Window.findChildren<QWidget*>()) {
        if (!control->isVisibleTo(&Window)) {
            continue;
        }
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(control); label && label->buddy()) {
            text = label->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
            text = button->text();
        } else if (const auto* group = qobject_cast<const QGroupBox*>(control)) {
            text = group->title();
        }
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty()) {
            byKey[key.toString(QKeySequence::PortableText)]
                << control->objectName() + " \"" + text + "\"";
        }
    }
    QStringList shared;
    for (const auto& [key, controls] : byKey) {
        if (controls.size() > 1) {
            shared << key + ": " + controls.join(", ");
        }
    }
    return shared;
}

} // namespace scxtest
