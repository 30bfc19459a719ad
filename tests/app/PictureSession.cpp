// The real main window handing its picture to other programs, on whatever display the
// environment names, and a window of another program that takes it in a drop.
//
// picture_session TEXT FOLDER: the main window with TEXT, "Save" having written the picture into
// FOLDER. The window fills the screen, so that a caller knows where it is, and stays up, taking
// the caller's clicks and keys and serving the clipboard and any drag started from its preview,
// until standard input closes. Prints:
//   preview X Y      the preview's centre in the window's own coordinates
//   ready            the picture is saved
//   entered          the pointer came over the preview
//
// picture_session --drop FOLDER: a window that fills the screen and writes every form of what
// is dropped on it into FOLDER, one file a form named by its type with "/" as "_". Prints
// "ready" once shown and "dropped TYPE..." for a drop; ends when standard input closes.
//
// Exit status 1 when any step reported an error.

#include "ErrorHandler.h"
#include "MainForm.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

class DropTarget : public QWidget {
public:
    explicit DropTarget(QString Folder) : Folder_(std::move(Folder)) { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override { Event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* Event) override { Event->acceptProposedAction(); }
    void dropEvent(QDropEvent* Event) override {
        QString line = QStringLiteral("dropped");
        for (const QString& type : Event->mimeData()->formats()) {
            QFile file(QDir(Folder_).filePath(QString(type).replace(u'/', u'_')));
            if (file.open(QIODevice::WriteOnly)) {
                file.write(Event->mimeData()->data(type));
            }
            line += u' ' + type;
        }
        Event->acceptProposedAction();
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    }

private:
    QString Folder_;
};

// Says when the pointer comes over the watched widget, so that a caller clicks only then.
class EnterReporter : public QObject {
protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Enter) {
            std::printf("entered\n");
            std::fflush(stdout);
        }
        return QObject::eventFilter(Watched, Event);
    }
};

bool Show(QWidget& Window) {
    Window.showMaximized();
    if (!QTest::qWaitForWindowExposed(&Window)) {
        std::fputs("picture_session: the window was never exposed\n", stderr);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: picture_session TEXT FOLDER | --drop FOLDER\n", stderr);
        return 2;
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    platform::SetErrorOutput(platform::TErrorOutput::StandardError);
    const QString folder = QString::fromLocal8Bit(argv[2]);

    std::unique_ptr<QWidget> window;
    EnterReporter reporter;
    if (std::string_view(argv[1]) == "--drop") {
        QGuiApplication::setDesktopFileName(QStringLiteral("picture-drop-target"));
        window = std::make_unique<DropTarget>(folder);
        if (!Show(*window)) {
            return 1;
        }
    } else {
        QGuiApplication::setDesktopFileName(QStringLiteral(SCX_APP_ID));
        auto form = std::make_unique<TMainForm>(QStringList{});
        if (!Show(*form)) {
            return 1;
        }
        form->Memo1()->setPlainText(QString::fromLocal8Bit(argv[1]));
        form->DirEdit()->setText(folder);
        form->Button2()->click();
        form->GifImage()->installEventFilter(&reporter);
        const QPoint centre =
            form->GifImage()->mapTo(form.get(), form->GifImage()->rect().center()) +
            (form->geometry().topLeft() - form->frameGeometry().topLeft());
        std::printf("preview %d %d\n", centre.x(), centre.y());
        window = std::move(form);
    }
    std::printf("ready\n");
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            QApplication::quit();
        }
    });
    app.exec();
    // The window goes, and with it the folder a drag made; Qt's Wayland connection, torn down,
    // can wait for good on its event thread, so the application is left as it is.
    window.reset();
    std::fflush(nullptr);
    std::_Exit(platform::ShownErrorCount() == 0 ? 0 : 1);
}
