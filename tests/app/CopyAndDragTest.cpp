// The picture handed to other programs from the preview: on the clipboard, in a drag, and as the
// file a drag names. Every form is held against the file "Save" writes, read back with giflib.

#include "ErrorHandler.h"
#include "FormChecks.h"
#include "GifDecoder.h"
#include "MainForm.h"
#include "Registry.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string_view>

namespace fs = std::filesystem;
using scxtest::DecodeGif;
using scxtest::OnNextModal;

namespace {

QImage Rgb(const QImage& Image) {
    return Image.convertToFormat(QImage::Format_RGB32);
}

// Runs Action on the next popup menu, once it is open, and closes it.
void OnNextMenu(std::function<void(QMenu*)> Action) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, Action] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            timer->stop();
            timer->deleteLater();
            Action(menu);
            menu->close();
        }
    });
    timer->start();
}

// The text of the one error box that Action shows.
QString ErrorShownBy(const std::function<void()>& Action) {
    QString text;
    OnNextModal([&](QWidget* Modal) {
        if (auto* box = qobject_cast<QMessageBox*>(Modal)) {
            text = box->text();
        }
        Modal->close();
    });
    const int before = platform::ShownErrorCount();
    Action();
    EXPECT_EQ(platform::ShownErrorCount(), before + 1);
    return text;
}

// Presses the left button on View, moves it far enough to start a drag, and lets go.
void DragOutOf(QWidget* View) {
    QTest::mousePress(View, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(View, QPoint(5 + QApplication::startDragDistance(), 5));
    QTest::mouseRelease(View, Qt::LeftButton);
}

class CopyAndDrag : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(platform::ConfigFolder());
        fs::create_directories(Dir_);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    void TearDown() override {
        fs::remove_all(platform::ConfigFolder());
        fs::remove_all(Dir_);
    }

    // Saves with the button and gives the file's bytes.
    QByteArray Save(TMainForm& Form) {
        Form.DirEdit()->setText(QString::fromStdString(Dir_.string()) + u'/');
        Form.Button2()->click();
        return QByteArray::fromStdString(scxtest::ReadBytes(Dir_ / "Scrivolux.gif"));
    }

    // The three forms of Data show the picture that Gif, the saved file, shows.
    static void ExpectPictureForms(const QMimeData& Data, const QByteArray& Gif,
                                   const QImage& Bitmap) {
        EXPECT_EQ(Data.data("image/gif"), Gif);
        const scxtest::DecodedGif gif = DecodeGif(Gif);
        ASSERT_TRUE(gif.Ok()) << gif.Error;
        const QImage fromGif = gif.Image();
        EXPECT_EQ(fromGif, Rgb(Bitmap));
        EXPECT_EQ(Rgb(QImage::fromData(Data.data("image/png"), "PNG")), fromGif);
        EXPECT_EQ(Rgb(qvariant_cast<QImage>(Data.imageData())), fromGif);
    }

    const fs::path Dir_ = scxtest::HomeDir() / "out";
};

TEST_F(CopyAndDrag, CopyHoldsTheFileSaveWritesAndFollowsTheFont) {
    TMainForm form{QStringList{}};
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    platform::TImageView* view = form.GifImage();
    QTest::keyClicks(form.Memo1(), "Hello, world");

    // The copy keys with the preview focused by a click.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(QApplication::focusWidget(), view);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const QByteArray first = Save(form);
    ASSERT_GT(first.size(), 806);
    ExpectPictureForms(*QGuiApplication::clipboard()->mimeData(), first, view->Bitmap().Image());

    OnNextModal([](QWidget* Modal) {
        Modal->findChild<QLineEdit*>("SizeEdit")->setText("20");
        auto* colors = Modal->findChild<QComboBox*>("ColorBox");
        colors->setCurrentIndex(colors->findText("Red"));
        qobject_cast<QDialog*>(Modal)->accept();
    });
    form.Button1Click();
    view->CopyAction()->trigger(); // as the context menu does
    const QByteArray second = Save(form);
    EXPECT_NE(second, first);
    ExpectPictureForms(*QGuiApplication::clipboard()->mimeData(), second, view->Bitmap().Image());
}

TEST_F(CopyAndDrag, PreviewTakesFocusAfterTheOthersAndOffersCopyAndSave) {
    TMainForm form{QStringList{}};
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    platform::TImageView* view = form.GifImage();
    form.DirEdit()->setFocus();
    QTest::keyClick(form.DirEdit(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view);
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.Button2());

    form.Memo1()->setPlainText("abc");
    form.DirEdit()->setText(QString::fromStdString(Dir_.string()) + u'/');
    QStringList items;
    OnNextMenu([&](QMenu* Menu) {
        for (QAction* a : Menu->actions()) {
            items << a->text() + u'|' + a->shortcut().toString() + u'|' +
                         (a->isEnabled() ? u'+' : u'-');
        }
        // Save from the menu writes the file, as the button does.
        Menu->actions().value(1)->trigger();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            view->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view, &event);
    EXPECT_EQ(items, QStringList({"Copy|Ctrl+C|+", "Save||+"}));
    EXPECT_TRUE(fs::exists(Dir_ / "Scrivolux.gif"));

    // Save from the menu reports its errors as the button does.
    form.DirEdit()->setText(QString::fromStdString((Dir_ / "missing/").string()));
    const QString text = ErrorShownBy([&] { view->SaveAction()->trigger(); });
    EXPECT_TRUE(text.startsWith("Cannot create file ")) << text.toStdString();
}

// A picture without pixels has nothing to copy; the clipboard keeps what it held.
TEST_F(CopyAndDrag, EmptyPictureDisablesCopy) {
    TMainForm form{QStringList{}};
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    platform::TImageView* view = form.GifImage();
    EXPECT_FALSE(view->CopyAction()->isEnabled());
    QTest::keyClicks(form.Memo1(), "a");
    EXPECT_TRUE(view->CopyAction()->isEnabled());
    QTest::keyClick(form.Memo1(), Qt::Key_Backspace);
    EXPECT_EQ(view->Bitmap().Width(), 0);
    EXPECT_FALSE(view->CopyAction()->isEnabled());
    // Empty lines: a picture 0 pixels wide.
    form.Memo1()->setPlainText("\n\n");
    EXPECT_EQ(view->Bitmap().Height(), 36);
    EXPECT_FALSE(view->CopyAction()->isEnabled());

    view->setFocus();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    view->CopyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST_F(CopyAndDrag, SizeErrorIsShownAndTheClipboardKeepsItsContents) {
    TMainForm form{QStringList{}};
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    platform::TImageView* view = form.GifImage();
    view->Bitmap().SetSize(65536, 1);
    view->Paint();
    ASSERT_TRUE(view->CopyAction()->isEnabled());

    const char* message =
        "Image too large for a GIF file (65536 x 1 pixels; at most 65535 x 65535)";
    // Saving checks the size before it makes a file, so a folder it cannot write comes second.
    form.DirEdit()->setText(QString::fromStdString((Dir_ / "missing/").string()));
    for (const char* how : {"copy", "drag", "save"}) {
        SCOPED_TRACE(how);
        const QString text = ErrorShownBy([&] {
            if (how == std::string_view("copy")) {
                view->CopyAction()->trigger();
            } else if (how == std::string_view("drag")) {
                DragOutOf(view);
            } else {
                form.Button2()->click();
            }
        });
        EXPECT_EQ(text.toStdString(), message);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
        EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat("image/gif"));
    }
}

TEST_F(CopyAndDrag, DragCarriesTheFormsAndAFileOfTheSameBytes) {
    fs::path folder;
    {
        TMainForm form{QStringList{}};
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        platform::TImageView* view = form.GifImage();
        for (const char* text : {"Dragged", "Dragged again, longer"}) {
            SCOPED_TRACE(text);
            form.Memo1()->setPlainText(text);
            // Off screen the drag ends at once, and its object waits for the event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            DragOutOf(view);
            const QList<QDrag*> drags = view->findChildren<QDrag*>();
            ASSERT_EQ(drags.size(), 1);
            const QMimeData& data = *drags.front()->mimeData();
            EXPECT_EQ(drags.front()->hotSpot(), QPoint(5, 5));

            const QByteArray saved = Save(form);
            ExpectPictureForms(data, saved, view->Bitmap().Image());
            EXPECT_TRUE(data.hasFormat("text/uri-list"));
            ASSERT_EQ(data.urls().size(), 1);
            const fs::path file = data.urls().front().toLocalFile().toStdString();
            EXPECT_EQ(file.filename(), "Scrivolux.gif");
            EXPECT_EQ(QByteArray::fromStdString(scxtest::ReadBytes(file)), saved);
            // One private folder for every drag, holding that one file.
            if (folder.empty()) {
                folder = file.parent_path();
            }
            EXPECT_EQ(file.parent_path(), folder);
            EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
            EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        }
    }
    // Gone with the window.
    EXPECT_FALSE(folder.empty());
    EXPECT_FALSE(fs::exists(folder));
}

} // namespace
