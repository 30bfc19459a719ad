#include "ImageViewAccessible.h"

#include "ImageView.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <algorithm>

namespace platform {

namespace {

class ImageViewAccessible final : public QAccessibleWidget, public QAccessibleImageInterface {
public:
    explicit ImageViewAccessible(TImageView* View)
        : QAccessibleWidget(View, QAccessible::Graphic) {}

    void* interface_cast(QAccessible::InterfaceType Type) override {
        if (Type == QAccessible::ImageInterface) {
            return static_cast<QAccessibleImageInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(Type);
    }

    [[nodiscard]] QString imageDescription() const override {
        return text(QAccessible::Description);
    }
    // The picture's own size, which the preview shows from its top-left corner.
    [[nodiscard]] QSize imageSize() const override {
        const TBitmap& bitmap = View()->Bitmap();
        return {bitmap.Width(), bitmap.Height()};
    }
    [[nodiscard]] QPoint imagePosition() const override { return rect().topLeft(); }

    // Qt looks for labelling labels among the siblings only; the preview sits in a scroll box.
    [[nodiscard]] QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation Match) const override {
        auto found = QAccessibleWidget::relations(Match);
        if (!(Match & QAccessible::Label)) {
            return found;
        }
        for (QLabel* label : View()->window()->findChildren<QLabel*>()) {
            if (label->buddy() != View()) {
                continue;
            }
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
            const bool known = std::any_of(found.cbegin(), found.cend(), [&](const auto& Pair) {
                return Pair.first == iface && Pair.second == QAccessible::Label;
            });
            if (iface && !known) {
                found.append({iface, QAccessible::Label});
            }
        }
        return found;
    }

private:
    [[nodiscard]] TImageView* View() const { return static_cast<TImageView*>(widget()); }
};

QAccessibleInterface* Factory(const QString& ClassName, QObject* Object) {
    if (ClassName == QLatin1StringView(TImageView::staticMetaObject.className())) {
        if (auto* view = qobject_cast<TImageView*>(Object)) {
            // Qt keeps the interface and deletes it with the view.
            return new ImageViewAccessible(view);
        }
    }
    return nullptr;
}

} // namespace

void InstallImageViewAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

} // namespace platform
