#pragma once
// Helpers of the About dialog's tests: a recording stand-in for the web browser, environment
// changes undone at the end of a test, and a catcher for message boxes.

#include "TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace scxtest {

// Sets or unsets an environment variable for one scope.
class EnvGuard {
public:
    explicit EnvGuard(const char* Name)
        : Name_(Name), Old_(qgetenv(Name)), Had_(qEnvironmentVariableIsSet(Name)) {}
    EnvGuard(const char* Name, const QString& Value) : EnvGuard(Name) {
        qputenv(Name_, Value.toUtf8());
    }
    ~EnvGuard() {
        if (Had_) {
            qputenv(Name_, Old_);
        } else {
            qunsetenv(Name_);
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    void Unset() { qunsetenv(Name_); }

private:
    const char* Name_;
    QByteArray Old_;
    bool Had_;
};

// A fresh folder below the test's throwaway home.
inline QString FreshDir(const QString& Name) {
    const QString path = QString::fromStdString((scxtest::HomeDir() / Name.toStdString()).string());
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

inline void WriteFile(const QString& Path, const QByteArray& Text, bool Executable) {
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write " + Path.toStdString());
    }
    file.write(Text);
    file.close();
    if (Executable) {
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// A shell script standing in for the browser: each run writes its arguments, one a line, into
// a file of its own in LogDir (written aside and renamed, so a file seen is complete). It names
// every program by its full path, so it works with any PATH.
class Recorder {
public:
    explicit Recorder(const QString& Name = QStringLiteral("rec.sh"))
        : Dir_(FreshDir(QStringLiteral("recorder-") + Name)),
          LogDir_(FreshDir(QStringLiteral("recorder-log-") + Name)) {
        Path_ = Dir_ + u'/' + Name;
        WriteFile(Path_,
                  "#!/bin/sh\n"
                  "log=\"" +
                      LogDir_.toUtf8() +
                      "/call.$$\"\n"
                      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$log.part\"\n"
                      "/bin/mv \"$log.part\" \"$log\"\n",
                  true);
    }
    [[nodiscard]] const QString& Path() const { return Path_; }
    [[nodiscard]] const QString& Dir() const { return Dir_; }

    // The arguments of every finished run. Waits up to five seconds for a first one, and then
    // for every other run to end: a browser is started whole, so a second run started with
    // the first one is running by then.
    [[nodiscard]] std::vector<QStringList> Calls() const {
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + seconds(5);
        while ((Finished().isEmpty() || Running()) && steady_clock::now() < deadline) {
            QThread::msleep(10);
        }
        std::vector<QStringList> calls;
        for (const QString& name : Finished()) {
            QFile file(LogDir_ + u'/' + name);
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            QString text = QString::fromUtf8(file.readAll());
            if (text.endsWith(u'\n')) {
                text.chop(1);
            }
            calls.push_back(text.isEmpty() ? QStringList{} : text.split(u'\n'));
            file.remove();
        }
        return calls;
    }

    // True once a run has finished; doesn't wait.
    [[nodiscard]] bool Called() const { return !Finished().isEmpty(); }

private:
    QString Dir_;
    QString LogDir_;
    QString Path_;

    // Whether a process runs the script: one of its arguments is the script's path.
    [[nodiscard]] bool Running() const {
        const QByteArray path = Path_.toUtf8();
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile cmdline(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
            if (pid.front().isDigit() && cmdline.open(QIODevice::ReadOnly) &&
                cmdline.readAll().split('\0').contains(path)) {
                return true;
            }
        }
        return false;
    }

    [[nodiscard]] QStringList Finished() const {
        return QDir(LogDir_)
            .entryList({QStringLiteral("call.*")}, QDir::Files)
            .filter(QRegularExpression(QStringLiteral("^call\\.[0-9]+$")));
    }
};

// What a message box showed.
struct SeenBox {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    Qt::WindowModality Modality = Qt::NonModal;
};

// Runs Action; a message box that it shows modally is read and closed with its OK button.
inline std::optional<SeenBox> CatchMessageBox(const std::function<void()>& Action) {
    std::optional<SeenBox> seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        poll.stop();
        seen = SeenBox{box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                       box->windowModality()};
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            box->reject();
        }
    });
    poll.start();
    Action();
    return seen;
}

// Runs the event loop until Done() holds or TimeoutMs have passed; gives Done().
inline bool ProcessEventsUntil(const std::function<bool()>& Done, int TimeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!Done() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return Done();
}

} // namespace scxtest
