// What assistive technologies find in the main window, the font dialog and the About dialog:
// every control that takes the focus has a name, the labels name their boxes, the preview is a
// picture that tells its size, the About dialog's links are links with their addresses, and the
// keyboard reaches every control.

#include "About.h"
#include "AboutSupport.h"
#include "FormChecks.h"
#include "MainForm.h"
#include "SettingsSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <set>

using namespace scxtest;

namespace {

// Every accessible object below Root's, Root's own included, depth first.
std::vector<QAccessibleInterface*> Walk(QWidget* Root) {
    std::vector<QAccessibleInterface*> found;
    std::vector<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(Root)};
    while (!pending.empty()) {
        QAccessibleInterface* iface = pending.back();
        pending.pop_back();
        if (iface == nullptr || !iface->isValid()) {
            continue;
        }
        found.push_back(iface);
        for (int i = iface->childCount() - 1; i >= 0; --i) {
            pending.push_back(iface->child(i));
        }
    }
    return found;
}

QString Describe(QAccessibleInterface* Iface) {
    QObject* object = Iface->object();
    return object ? object->objectName() + u' ' + object->metaObject()->className()
                  : QStringLiteral("(no object)");
}

// The widgets that take the focus, as assistive technologies see them; those without a name
// are added to Unnamed.
std::set<QWidget*> FocusableControls(QWidget* Window, QStringList& Unnamed) {
    std::set<QWidget*> focusable;
    for (QAccessibleInterface* iface : Walk(Window)) {
        const QAccessible::State state = iface->state();
        if (!state.focusable || state.invisible || iface->object() == Window) {
            continue;
        }
        if (auto* widget = qobject_cast<QWidget*>(iface->object())) {
            focusable.insert(widget);
        }
        if (iface->text(QAccessible::Name).trimmed().isEmpty()) {
            Unnamed << Describe(iface);
        }
    }
    return focusable;
}

// The widgets the focus visits from the keyboard, from Start until it comes back there: Tab, or
// Ctrl+Tab in the text box, where Tab is a character.
std::set<QWidget*> ReachedByKeyboard(QWidget* Start) {
    std::set<QWidget*> reached;
    // The focus within Start's own window: the platform may make another window active while
    // the keys are sent, and the application's focus follows the active window.
    QWidget* window = Start->window();
    Start->setFocus();
    for (int step = 0; step < 50; ++step) {
        QWidget* focus = window->focusWidget();
        if (focus == nullptr || !reached.insert(focus).second) {
            break;
        }
        const bool wantsTab = qobject_cast<QPlainTextEdit*>(focus) != nullptr;
        QTest::keyClick(focus, Qt::Key_Tab, wantsTab ? Qt::ControlModifier : Qt::NoModifier);
    }
    return reached;
}

// Each window starts from an empty store.
class Accessibility : public scxtest::ConfigTest {};

TEST_F(Accessibility, EveryFocusableControlOfTheMainWindowIsNamedAndReachedByKeyboard) {
    TMainForm form{QStringList{}};
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QStringList unnamed;
    const std::set<QWidget*> focusable = FocusableControls(&form, unnamed);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u", ").toStdString();
    for (QWidget* w : {static_cast<QWidget*>(form.Memo1()), static_cast<QWidget*>(form.DirEdit()),
                       static_cast<QWidget*>(form.Button2())}) {
        EXPECT_TRUE(focusable.count(w)) << w->objectName().toStdString();
    }
    EXPECT_EQ(ReachedByKeyboard(form.Button2()), focusable);
    EXPECT_EQ(form.Memo1()->toPlainText(), QString()) << "the keyboard walk typed into the box";
}

TEST_F(Accessibility, LabelsNameTheirBoxes) {
    TMainForm form{QStringList{}};
    // A box beside its label takes the label's text as its name; the preview, inside a frame,
    // has a name of its own.
    const struct {
        QLabel* Label;
        QWidget* Box;
        const char* Name;
    } pairs[] = {{form.findChild<QLabel*>("StaticText1"), form.Memo1(), "Text :"},
                 {form.findChild<QLabel*>("StaticText2"), form.GifImage(), "GIF preview"},
                 {form.findChild<QLabel*>("StaticText3"), form.DirEdit(), "Save Directory :"}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.Label->text().toStdString());
        EXPECT_EQ(pair.Label->buddy(), pair.Box);
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(pair.Box);
        QAccessibleInterface* label = QAccessible::queryAccessibleInterface(pair.Label);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(box->text(QAccessible::Name), pair.Name);
        bool labels = false;
        for (const auto& [other, relation] : label->relations(QAccessible::Labelled)) {
            labels |= other->object() == pair.Box;
        }
        EXPECT_TRUE(labels) << "the label does not say which box it names";
        int labelledBy = 0;
        for (const auto& [other, relation] : box->relations(QAccessible::Label)) {
            labelledBy += other->object() == pair.Label;
        }
        EXPECT_EQ(labelledBy, 1) << "the box does not say, once, which label names it";
    }
}

TEST_F(Accessibility, ThePreviewIsAPictureThatTellsItsSize) {
    TMainForm form{QStringList{}};
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QAccessibleInterface* preview = QAccessible::queryAccessibleInterface(form.GifImage());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->role(), QAccessible::Graphic);
    EXPECT_EQ(preview->text(QAccessible::Name), "GIF preview");
    QAccessibleImageInterface* image = preview->imageInterface();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->imagePosition(), form.GifImage()->mapToGlobal(QPoint(0, 0)));

    // The description and the image size follow the picture, not the preview's extent.
    const platform::TBitmap& picture = form.GifImage()->Bitmap();
    const auto expectPictureSize = [&] {
        const QSize size(picture.Width(), picture.Height());
        EXPECT_EQ(preview->text(QAccessible::Description),
                  QStringLiteral("%1 by %2 pixels").arg(size.width()).arg(size.height()));
        EXPECT_EQ(image->imageSize(), size);
        EXPECT_EQ(image->imageDescription(), preview->text(QAccessible::Description));
    };
    expectPictureSize();
    EXPECT_EQ(image->imageSize(), QSize(0, 0));
    QTest::keyClicks(form.Memo1(), "Hello");
    const QSize oneLine(picture.Width(), picture.Height());
    ASSERT_FALSE(oneLine.isEmpty());
    expectPictureSize();
    QTest::keyClick(form.Memo1(), Qt::Key_Return);
    QTest::keyClicks(form.Memo1(), "World!");
    ASSERT_GT(picture.Height(), oneLine.height());
    expectPictureSize();
}

TEST_F(Accessibility, EveryFocusableControlOfTheFontDialogIsNamedAndReachedByKeyboard) {
    TMainForm form{QStringList{}};
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    bool walked = false;
    scxtest::OnNextModal([&](QWidget* Dialog) {
        walked = true;
        QStringList unnamed;
        const std::set<QWidget*> focusable = FocusableControls(Dialog, unnamed);
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u", ").toStdString();
        // Each list is named by the label above it.
        const struct {
            const char* List;
            const char* Name;
        } lists[] = {{"FaceList", "Font:"}, {"StyleList", "Font style:"}, {"SizeList", "Size:"}};
        for (const auto& list : lists) {
            SCOPED_TRACE(list.List);
            auto* widget = Dialog->findChild<QListWidget*>(list.List);
            ASSERT_NE(widget, nullptr);
            EXPECT_TRUE(focusable.count(widget));
            EXPECT_EQ(QAccessible::queryAccessibleInterface(widget)
                          ->text(QAccessible::Name)
                          .toStdString(),
                      list.Name);
        }
        EXPECT_EQ(ReachedByKeyboard(Dialog->findChild<QWidget*>("FaceList")), focusable);
        qobject_cast<QDialog*>(Dialog)->reject();
    });
    form.Button1Click();
    EXPECT_TRUE(walked) << "the font dialog did not open";
}

// Runs Check inside the dialog's modal showing, then closes it.
void WhileShown(TAboutBox& Box, const std::function<void()>& Check) {
    QTimer::singleShot(0, &Box, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Box));
        Check();
        Box.reject();
    });
    Box.exec();
}

TEST_F(Accessibility, EveryFocusableControlOfTheAboutDialogIsNamedAndReachedByKeyboard) {
    TAboutBox box;
    WhileShown(box, [&] {
        QStringList unnamed;
        const std::set<QWidget*> focusable = FocusableControls(&box, unnamed);
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u", ").toStdString();
        EXPECT_EQ(focusable.size(), 3u) << "two links and OK";
        EXPECT_EQ(ReachedByKeyboard(box.findChild<QWidget*>("OKButton")), focusable);
    });
}

// Screen readers call the main window a window, not a "filler", the About dialog a dialog and
// the panel that holds its texts a panel, not a "frame".
TEST_F(Accessibility, TheWindowsAndThePanelHaveTheirRoles) {
    TMainForm form{QStringList{}};
    TAboutBox about(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const auto role = [](QObject* Object) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(Object);
        return iface ? iface->role() : QAccessible::NoRole;
    };
    EXPECT_EQ(role(&form), QAccessible::Window);
    EXPECT_EQ(role(&about), QAccessible::Dialog);
    EXPECT_EQ(role(about.findChild<QWidget*>("Panel1")), QAccessible::Pane);
    // Their texts and children are those they had.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&form)->text(QAccessible::Name), "Scrivolux");
    EXPECT_GT(
        QAccessible::queryAccessibleInterface(about.findChild<QWidget*>("Panel1"))->childCount(),
        0);
}

TEST_F(Accessibility, TheAboutLinksAreLinksWithTheirAddressesAndPressFollowsThem) {
    Recorder recorder;
    EnvGuard browser("BROWSER", recorder.Path());
    TAboutBox box;
    const struct {
        const char* Name;
        const char* Text;
        const char* Address;
        const char* Started;
    } links[] = {
        {"StaticText3", "kestrowell@example.com", "mailto:kestrowell@example.com",
         "mailto:kestrowell@example.com?subject=Kestrowell program"},
        {"StaticText4", "www.example.com/kestrowell", "www.example.com/kestrowell",
         "www.example.com/kestrowell"},
    };
    WhileShown(box, [&] {
        for (const auto& link : links) {
            SCOPED_TRACE(link.Name);
            QAccessibleInterface* iface =
                QAccessible::queryAccessibleInterface(box.findChild<QLabel*>(link.Name));
            ASSERT_NE(iface, nullptr);
            EXPECT_EQ(iface->role(), QAccessible::Link);
            EXPECT_EQ(iface->text(QAccessible::Name), link.Text);
            EXPECT_EQ(iface->text(QAccessible::Description), link.Address);
            QAccessibleActionInterface* actions = iface->actionInterface();
            ASSERT_NE(actions, nullptr);
            ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
            actions->doAction(QAccessibleActionInterface::pressAction());
            EXPECT_EQ(recorder.Calls(), std::vector<QStringList>{{link.Started}});
        }
    });
}

} // namespace
