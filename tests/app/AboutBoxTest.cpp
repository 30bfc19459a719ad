// The About dialog as the user meets it: its form, its showing and hiding, and its two links
// driven against a recording stand-in for the web browser.

#include "About.h"
#include "AboutSupport.h"
#include "FormChecks.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <signal.h>

using namespace scxtest;

namespace {

const QString MailAddress =
    QStringLiteral("mailto:kestrowell@example.com?subject=Kestrowell program");
const QString HomePage = QStringLiteral("www.example.com/kestrowell");

template <typename W = QWidget> W* Child(const TAboutBox& Box, const char* Name) {
    auto* widget = Box.findChild<W*>(QString::fromLatin1(Name));
    if (widget == nullptr) {
        throw std::runtime_error(std::string("no component ") + Name);
    }
    return widget;
}

// Shows Box modally and runs WhileShown inside its modal loop; whatever WhileShown leaves open
// is closed so that a failed check can't hang the test. Gives exec()'s result.
int RunShown(TAboutBox& Box, const std::function<void()>& WhileShown) {
    QTimer::singleShot(0, &Box, [&] {
        WhileShown();
        if (Box.isVisible()) {
            Box.reject();
        }
    });
    return Box.exec();
}

// A click on a link, with any message box it raises caught and closed. The link reports from
// the event loop, which runs here until what is already due has happened.
std::optional<SeenBox> ClickLink(QWidget* Link) {
    return CatchMessageBox([&] {
        QTest::mouseClick(Link, Qt::LeftButton);
        QCoreApplication::processEvents();
    });
}

struct Placement {
    const char* Name;
    const char* Class;
    const char* Parent;
    QRect Geometry;
    const char* Text; // nullptr: no text
};

const Placement Layout[] = {
    {"Panel1", "QFrame", "TAboutBox", {8, 8, 347, 215}, nullptr},
    {"ProgramIcon", "QLabel", "Panel1", {8, 8, 32, 32}, nullptr},
    {"ProductName", "QLabel", "Panel1", {49, 7, 82, 24}, "Scrivolux"},
    {"Version", "QLabel", "Panel1", {49, 31, 59, 13}, "Version 1.0b"},
    {"StaticText2", "QLabel", "Panel1", {114, 31, 136, 17}, nullptr},
    {"Copyright",
     "QLabel",
     "Panel1",
     {8, 56, 322, 91},
     "Converts text to a Gif file.\n"
     "\n"
     "You can specify text on the command line and it will automatically be\n"
     "converted to a GIF file in the save directory. \n"
     "\n"
     "NB : if you are using this as a command line utility then if you wish to\n"
     "        use double quotes(\") you must use two single quotes('')"},
    {"Comments", "QLabel", "Panel1", {58, 149, 165, 13}, "Email suggestions or comments to :"},
    {"StaticText3", "QLabel", "Panel1", {77, 162, 159, 17}, "kestrowell@example.com"},
    {"StaticText1", "QLabel", "Panel1", {59, 177, 101, 17}, "Authors Homepage :"},
    {"StaticText4", "QLabel", "Panel1", {77, 192, 170, 17}, "www.example.com/kestrowell"},
    {"OKButton", "QPushButton", "TAboutBox", {144, 225, 75, 25}, "OK"},
};

TEST(AboutBox, ComponentsTextsAndGeometry) {
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), "About");
    EXPECT_EQ(box.size(), QSize(364, 260));
    EXPECT_EQ(box.minimumSize(), box.maximumSize()) << "the border must not be resizable";
    EXPECT_FALSE(box.windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(box.isVisible()) << "created hidden";

    for (const Placement& p : Layout) {
        SCOPED_TRACE(p.Name);
        const QWidget* w = Child(box, p.Name);
        EXPECT_STREQ(w->metaObject()->className(), p.Class);
        EXPECT_EQ(w->parentWidget()->objectName(), p.Parent);
        EXPECT_EQ(w->geometry(), p.Geometry);
        if (p.Text != nullptr) {
            EXPECT_EQ(w->property("text").toString(), QString::fromUtf8(p.Text));
        }
        if (auto* label = qobject_cast<const QLabel*>(w); label && p.Text != nullptr) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << "texts are shown as written";
        }
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Kestrowell \\d\\d-\\d\\d-\\d{4}$"))
                    .match(Child<QLabel>(box, "StaticText2")->text())
                    .hasMatch());
    EXPECT_TRUE(Child<QLabel>(box, "Comments")->wordWrap());

    const auto* panel = Child<QFrame>(box, "Panel1");
    EXPECT_EQ(panel->frameShape(), QFrame::Box);
    EXPECT_EQ(panel->frameShadow(), QFrame::Sunken) << "lowered outside, raised inside";

    const auto* icon = Child<QLabel>(box, "ProgramIcon");
    EXPECT_TRUE(icon->hasScaledContents());
    EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(QPixmap(QStringLiteral(":/icons/scrivolux.png")).size(), QSize(32, 32));

    EXPECT_TRUE(Child<QPushButton>(box, "OKButton")->isDefault());
}

TEST(AboutBox, FontsColoursAndCursors) {
    TAboutBox box;
    EXPECT_EQ(box.font().family(), "MS Sans Serif");
    EXPECT_EQ(box.font().pixelSize(), 11);
    const QFont product = Child(box, "ProductName")->font();
    EXPECT_EQ(product.family(), "MS Sans Serif");
    EXPECT_EQ(product.pixelSize(), 19);
    EXPECT_EQ(Child(box, "Copyright")->font().pixelSize(), 11);

    const QColor blue(0, 0, 255);
    for (const char* name : {"StaticText3", "StaticText4"}) {
        SCOPED_TRACE(name);
        const QWidget* link = Child(box, name);
        EXPECT_EQ(link->palette().color(QPalette::Active, QPalette::WindowText), blue);
        EXPECT_EQ(link->palette().color(QPalette::Inactive, QPalette::WindowText), blue);
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    }
    for (const char* name : {"StaticText1", "StaticText2", "Comments", "Copyright"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(Child(box, name)->palette().color(QPalette::WindowText), blue);
    }
}

// The stand-in face is wider than the one the layout was made for: no text may be cut off, and
// none may be squeezed out of shape to fit.
TEST(AboutBox, EveryTextFitsItsPlace) {
    TAboutBox box;
    scxtest::ExpectEveryLabelFits(box);
    scxtest::ExpectEveryButtonFits(box);
}

// The form checks run again with each font set (tests/app/CMakeLists.txt): the extra DejaVu
// faces that most desktops have, whose condensed face stands in for a narrowed font, and the
// core faces alone. Each run makes sure it got the set it was started for.
TEST(FontSet, IsTheOneTheRunAskedFor) {
    const QString set = qEnvironmentVariable("SCX_FONT_SET");
    ASSERT_FALSE(set.isEmpty()) << "runs as app.about_box_core_fonts and app.about_box_extra_fonts";
    const bool condensed =
        QFontDatabase::families().contains(QStringLiteral("DejaVu Sans Condensed")) ||
        QFontDatabase::styles(QStringLiteral("DejaVu Sans")).contains(QStringLiteral("Condensed"));
    EXPECT_EQ(condensed, set == "extra")
        << "font set " << set.toStdString() << "; fonts-dejavu-extra comes with tools/deps.sh test";
}

TEST(AboutBox, WebLinkSettingsMatchTheShownAddresses) {
    TAboutBox box;
    const auto* link = box.findChild<platform::TWebLink*>(QStringLiteral("WebLink"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Url(), HomePage);
    EXPECT_EQ(link->EMail(), "kestrowell@example.com");
    EXPECT_EQ(link->EMailSubject(), "Kestrowell program");
    EXPECT_EQ(link->BrowserState(), platform::TBrowserState::wlMaximized);
    EXPECT_EQ(Child<QLabel>(box, "StaticText3")->text(), link->EMail());
    EXPECT_EQ(Child<QLabel>(box, "StaticText4")->text(), link->Url());
}

TEST(AboutBox, TabReachesTheLinksThenOk) {
    TAboutBox box;
    QStringList order;
    for (QWidget* w = box.nextInFocusChain(); w != &box; w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus) {
            order << w->objectName();
        }
    }
    EXPECT_EQ(order, QStringList({"StaticText3", "StaticText4", "OKButton"}));
}

TEST(AboutBox, OkEnterAndCloseBoxHideTheSameInstance) {
    // An owner away from the centre: the dialog still centres on the screen, not over it.
    QWidget owner;
    owner.setGeometry(20, 20, 300, 200);
    owner.show();
    TAboutBox box(&owner);
    const auto* ok = Child<QPushButton>(box, "OKButton");
    const auto shownCentredOnOk = [&] {
        EXPECT_TRUE(box.isVisible());
        EXPECT_TRUE(box.isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), &box);
        EXPECT_EQ(box.focusWidget(), ok) << "every showing starts on OK";
        EXPECT_EQ(box.windowHandle()->transientParent(), owner.windowHandle());
        const QPoint centre = box.screen()->availableGeometry().center();
        EXPECT_LE((box.frameGeometry().center() - centre).manhattanLength(), 1);
    };

    // The same dialog each time; nothing of an earlier showing carries over to the next.
    const struct {
        const char* Way;
        std::function<void()> Act;
        int Result;
    } showings[] = {
        {"OK", [&] { QTest::mouseClick(const_cast<QPushButton*>(ok), Qt::LeftButton); },
         QDialog::Accepted},
        // Enter presses the default button.
        {"Enter", [&] { QTest::keyClick(const_cast<QPushButton*>(ok), Qt::Key_Return); },
         QDialog::Accepted},
        // The title bar's close box (and the window menu's close) reach the window as a close
        // event.
        {"close box",
         [&] {
             Child(box, "StaticText3")->setFocus();
             QCloseEvent close;
             QCoreApplication::sendEvent(box.windowHandle(), &close);
         },
         QDialog::Rejected},
        {"after all three",
         [&] { EXPECT_EQ(Child<QLabel>(box, "StaticText3")->font().underline(), false); },
         QDialog::Rejected},
    };
    for (const auto& showing : showings) {
        SCOPED_TRACE(showing.Way);
        EXPECT_EQ(RunShown(box,
                           [&] {
                               shownCentredOnOk();
                               showing.Act();
                           }),
                  showing.Result);
        EXPECT_FALSE(box.isVisible());
    }
}

class AboutLinks : public ::testing::Test {
protected:
    EnvGuard Browser_{"BROWSER"};
    EnvGuard Path_{"PATH"};
};

TEST_F(AboutLinks, EachLinkStartsTheBrowserOnceWithItsAddress) {
    Recorder recorder;
    qputenv("BROWSER", recorder.Path().toUtf8());
    TAboutBox box;
    RunShown(box, [&] {
        EXPECT_FALSE(ClickLink(Child(box, "StaticText3")).has_value());
        EXPECT_TRUE(box.isVisible());
        EXPECT_EQ(recorder.Calls(), std::vector<QStringList>{{MailAddress}});

        EXPECT_FALSE(ClickLink(Child(box, "StaticText4")).has_value());
        EXPECT_TRUE(box.isVisible());
        EXPECT_EQ(recorder.Calls(), std::vector<QStringList>{{HomePage}});

        // From the keyboard: Space on the focused link.
        QWidget* mail = Child(box, "StaticText3");
        mail->setFocus();
        EXPECT_FALSE(CatchMessageBox([&] {
                         QTest::keyClick(mail, Qt::Key_Space);
                         QCoreApplication::processEvents();
                     }).has_value());
        EXPECT_EQ(recorder.Calls(), std::vector<QStringList>{{MailAddress}});
        EXPECT_TRUE(box.isVisible());
    });
}

TEST_F(AboutLinks, WithoutABrowserEachLinkSaysSoAndTheDialogStays) {
    Browser_.Unset();
    qputenv("PATH", FreshDir(QStringLiteral("empty-path")).toUtf8());
    const struct {
        const char* Link;
        const char* Message;
    } cases[] = {
        {"StaticText3", "Sorry I can't send email for some reason."},
        {"StaticText4", "Sorry I can't connect to the internet for some reason."},
    };
    TAboutBox box;
    RunShown(box, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Link);
            const auto seen = ClickLink(Child(box, c.Link));
            ASSERT_TRUE(seen.has_value()) << "no message box";
            EXPECT_EQ(seen->Title, "Kestrowell");
            EXPECT_EQ(seen->Text, c.Message);
            EXPECT_EQ(seen->Icon, QMessageBox::Critical);
            EXPECT_EQ(seen->Buttons, QMessageBox::Ok);
            EXPECT_EQ(seen->Modality, Qt::ApplicationModal);
            EXPECT_TRUE(box.isVisible());
            EXPECT_EQ(QApplication::activeModalWidget(), &box);
        }
    });
}

// Asking the desktop for its browser runs xdg-settings, which hangs when the desktop doesn't
// answer: the dialog goes on meanwhile, and the link falls back to x-www-browser once it gives
// up on the answer. A dialog closed for good ends the question.
TEST_F(AboutLinks, TheDialogStaysResponsiveWhileTheDesktopIsAsked) {
    Browser_.Unset();
    const QString path = FreshDir(QStringLiteral("hung-path"));
    qputenv("PATH", path.toUtf8());
    Recorder recorder;
    QFile::copy(recorder.Path(), path + QStringLiteral("/x-www-browser"));
    const QString pidFile = path + QStringLiteral("/asked");
    WriteFile(path + QStringLiteral("/xdg-settings"),
              "#!/bin/sh\n"
              "echo $$ > '" +
                  pidFile.toUtf8() +
                  ".part'\n"
                  "/bin/mv '" +
                  pidFile.toUtf8() + ".part' '" + pidFile.toUtf8() +
                  "'\n"
                  "exec /bin/sleep 60\n",
              true);
    const auto asked = [&]() -> pid_t {
        QFile file(pidFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
    };
    const auto running = [](pid_t Pid) { return Pid > 0 && ::kill(Pid, 0) == 0; };
    // Long beside the checks made while the desktop is asked, short beside the program's own.
    constexpr std::chrono::milliseconds DesktopWait{1000};

    TAboutBox box;
    Child<platform::TWebLink>(box, "WebLink")->SetDesktopWait(DesktopWait);
    RunShown(box, [&] {
        QTest::mouseClick(Child(box, "StaticText4"), Qt::LeftButton);
        ASSERT_TRUE(ProcessEventsUntil([&] { return asked() != 0; }));
        EXPECT_TRUE(running(asked())) << "the click waited for the desktop's answer";
        EXPECT_FALSE(recorder.Called());
        // Meanwhile the dialog takes input; a second click starts no second browser.
        const QWidget* focused = box.focusWidget();
        QTest::keyClick(&box, Qt::Key_Tab);
        EXPECT_NE(box.focusWidget(), focused);
        QTest::mouseClick(Child(box, "StaticText4"), Qt::LeftButton);
        EXPECT_TRUE(box.isVisible());

        EXPECT_TRUE(ProcessEventsUntil([&] { return recorder.Called(); }));
        EXPECT_EQ(recorder.Calls(), std::vector<QStringList>{{HomePage}});
        EXPECT_FALSE(running(asked()));
    });

    QFile::remove(pidFile);
    {
        TAboutBox closing;
        Child<platform::TWebLink>(closing, "WebLink")->SetDesktopWait(DesktopWait);
        RunShown(closing, [&] {
            QTest::mouseClick(Child(closing, "StaticText3"), Qt::LeftButton);
            ASSERT_TRUE(ProcessEventsUntil([&] { return asked() != 0; }));
        });
        EXPECT_TRUE(running(asked()));
    }
    EXPECT_FALSE(running(asked())) << "the question outlived the dialog";
    QCoreApplication::processEvents();
    EXPECT_FALSE(recorder.Called());
}

} // namespace
