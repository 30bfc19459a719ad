// The program on a Wayland desktop: a headless weston compositor of the test's own, with the
// built program and the real window (tests/app/WindowSession.cpp) as its clients. Skipped, with
// the reason, where weston or Qt's Wayland plugin is not installed.

#include "SettingsSupport.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

namespace fs = std::filesystem;
using namespace settingstest;

namespace {

// An X server of the test's own, on a display number it picks itself; Name is empty without one.
class VirtualDisplay {
public:
    VirtualDisplay() {
        const QString server = QStandardPaths::findExecutable("Xvfb");
        if (server.isEmpty()) {
            return;
        }
        Server.start(server,
                     {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
        if (Server.waitForReadyRead(20000)) {
            Name = ":" + QString::fromLatin1(Server.readLine()).trimmed();
        }
    }
    ~VirtualDisplay() {
        Server.kill();
        Server.waitForFinished();
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    QString Name;

private:
    QProcess Server;
};

// A weston on a socket of its own in the test's private XDG_RUNTIME_DIR: headless, or with
// X11Display its X11 backend, whose windows Qt decorates itself as on a desktop.
class Compositor {
public:
    explicit Compositor(const QString& X11Display = {}) {
        const QString weston = QStandardPaths::findExecutable("weston");
        const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                               QStringLiteral("/platforms/libqwayland-generic.so");
        if (weston.isEmpty()) {
            Missing = "weston is not installed (package weston)";
            return;
        }
        if (!QFile::exists(plugin)) {
            Missing = "Qt's Wayland plugin is not installed (package qt6-wayland)";
            return;
        }
        const bool x11 = !X11Display.isEmpty();
        Socket = QStringLiteral("scx-wayland-%1%2")
                     .arg(QCoreApplication::applicationPid())
                     .arg(x11 ? "-x11" : "");
        const QString log = QString::fromStdString(
            (scxtest::HomeDir() / (x11 ? "weston-x11.log" : "weston.log")).string());
        Server.setProcessChannelMode(QProcess::MergedChannels);
        Server.setStandardOutputFile(log);
        QStringList arguments = {"--socket=" + Socket, "--idle-time=0", "--no-config"};
        if (x11) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("DISPLAY", X11Display);
            Server.setProcessEnvironment(env);
            arguments << "--backend=x11-backend.so"
                      << "--use-pixman"
                      << "--width=1024"
                      << "--height=768";
        } else {
            arguments << "--backend=headless-backend.so";
        }
        Server.start(weston, arguments);
        const QString path = qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/' + Socket;
        for (int i = 0; i < 200 && !QFile::exists(path); ++i) {
            QThread::msleep(50);
        }
        if (!QFile::exists(path)) {
            QFile file(log);
            Broken = "weston did not open its socket; it said:\n" +
                     (file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "nothing");
        }
    }
    ~Compositor() {
        Server.terminate();
        if (!Server.waitForFinished(5000)) {
            Server.kill();
        }
        Server.waitForFinished();
    }
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    std::string Missing; // what is not installed, if anything
    std::string Broken;  // why an installed weston did not start, if it did not
    QString Socket;

private:
    QProcess Server;
};

struct Finished {
    int ExitCode = -1;
    QString Stdout;
    QString Stderr;
};

class Wayland : public ConfigTest {
protected:
    static inline Compositor* Weston = nullptr;
    static void SetUpTestSuite() { Weston = new Compositor; }
    static void TearDownTestSuite() {
        delete Weston;
        Weston = nullptr;
    }

    QTemporaryDir Root;

    void SetUp() override {
        if (!Weston->Missing.empty()) {
            GTEST_SKIP() << Weston->Missing;
        }
        ASSERT_TRUE(Weston->Broken.empty()) << Weston->Broken;
        ConfigTest::SetUp();
        ASSERT_TRUE(Root.isValid());
    }

    QString Folder(const char* Name) const {
        const QString path = Root.filePath(QString::fromLatin1(Name));
        QDir().mkpath(path);
        return path + u'/';
    }

    // The environment of a client of the compositor, or of a run with no display at all.
    // Extra names more variables, an empty value removing one.
    static QProcessEnvironment Environment(bool OnWayland,
                                           const std::map<QString, QString>& Extra = {},
                                           const Compositor* On = nullptr) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(name);
        }
        if (OnWayland) {
            env.insert("WAYLAND_DISPLAY", (On ? On : Weston)->Socket);
            // Qt 6.4's Wayland input method support dereferences the compositor's seat at every
            // key event, and a headless weston has none; the typing here needs no input method.
            env.insert("QT_IM_MODULE", "none");
            // Qt's Wayland plugin leaves allocations of libwayland-client behind at the end, from
            // code unloaded by then, which no suppression can name. The program's own leaks are
            // looked for in the runs without Wayland.
            const QString asan = env.value("ASAN_OPTIONS");
            env.insert("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "detect_leaks=0");
        }
        for (const auto& [name, value] : Extra) {
            value.isEmpty() ? env.remove(name) : env.insert(name, value);
        }
        return env;
    }

    // Program with Arguments, in that environment.
    Finished Start(const QString& Program, const QStringList& Arguments, bool OnWayland,
                   const std::map<QString, QString>& Extra = {}, const Compositor* On = nullptr) {
        QProcess process;
        process.setProcessEnvironment(Environment(OnWayland, Extra, On));
        process.start(Program, Arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << Program.toStdString();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }
};

// "name value..." lines of the window session's report.
std::map<QString, QStringList> Report(const QString& Stdout) {
    std::map<QString, QStringList> lines;
    for (const QString& line : Stdout.split(u'\n', Qt::SkipEmptyParts)) {
        QStringList words = line.split(u' ');
        const QString name = words.takeFirst();
        lines[name] = words;
    }
    return lines;
}

TEST_F(Wayland, CommandLineModeDrawsTheSamePictureAsWithoutADisplay) {
    // The first-run folder is the home folder here, which has no desktop folder.
    const QString wayland = Folder("wayland-home"), headless = Folder("headless-home");
    // WAYLAND_DEBUG shows the client's requests: the window really is a Wayland window, named
    // by the desktop entry's id.
    const Finished onWayland = Start(SCX_PROGRAM, {"Hello", "Wayland"}, true,
                                     {{"HOME", wayland}, {"WAYLAND_DEBUG", "client"}});
    ASSERT_EQ(onWayland.ExitCode, 0) << onWayland.Stderr.right(2000).toStdString();
    EXPECT_TRUE(onWayland.Stderr.contains(u"xdg_toplevel@"));
    EXPECT_TRUE(onWayland.Stderr.contains(QStringLiteral(".set_app_id(\"" SCX_APP_ID "\")")));

    const Finished offScreen =
        Start(SCX_PROGRAM, {"Hello", "Wayland"}, false, {{"HOME", headless}});
    ASSERT_EQ(offScreen.ExitCode, 0) << offScreen.Stderr.toStdString();
    const std::string picture = ReadBytes((wayland + "Scrivolux.gif").toStdString());
    EXPECT_EQ(picture.substr(0, 6), "GIF89a");
    EXPECT_EQ(picture, ReadBytes((headless + "Scrivolux.gif").toStdString()));
}

// Scripts start the program many times; every run must end. Qt's Wayland connection could wait
// for good on its event thread at the end of a run, the picture long saved.
TEST_F(Wayland, ManyRunsAtOnceAllEnd) {
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 16; ++i) {
        auto& run = runs.emplace_back(std::make_unique<QProcess>());
        run->setProcessEnvironment(
            Environment(true, {{"HOME", Folder(("run-" + std::to_string(i)).c_str())}}));
        run->start(SCX_PROGRAM, {"Run", QString::number(i)});
    }
    for (auto& run : runs) {
        EXPECT_TRUE(run->waitForFinished(30000)) << "a run did not end";
        EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
        if (run->state() != QProcess::NotRunning) {
            run->kill();
            run->waitForFinished();
        }
    }
}

TEST_F(Wayland, TheWindowTakesTypingSavesAndStoresItsSizeAtClose) {
    // A placement from an earlier run: the size comes back; the position is the client's wish
    // only, which the compositor does not follow.
    StoreInteger(WindowKey, "State", 1);
    StoreInteger(WindowKey, "Height", 350);
    StoreInteger(WindowKey, "Width", 600);
    StoreInteger(WindowKey, "Left", 150);
    StoreInteger(WindowKey, "Top", 80);
    const QString folder = Folder("pictures");
    const Finished session = Start(SCX_WINDOW_SESSION, {"Typed on Wayland", folder}, true,
                                   {{"QT_QPA_PLATFORM", "wayland"}});
    ASSERT_EQ(session.ExitCode, 0) << session.Stdout.toStdString() << session.Stderr.toStdString();
    std::cout << session.Stdout.toStdString();

    const auto report = Report(session.Stdout);
    EXPECT_EQ(report.at("platform"), QStringList{"wayland"});
    EXPECT_EQ(report.at("text").join(u' '), "Typed on Wayland");
    EXPECT_EQ(ReadBytes((folder + "Scrivolux.gif").toStdString()).substr(0, 6), "GIF89a");
    const auto v = Stored(DirKey, "DirEdit");
    ASSERT_TRUE(v);
    EXPECT_EQ(std::string(v->Data.begin(), v->Data.end()), folder.toStdString());
    // What Qt reported at the close is what is stored.
    const QStringList bounds = report.at("bounds");
    ASSERT_EQ(bounds.size(), 4);
    EXPECT_EQ(StoredInteger("State"), 1);
    EXPECT_EQ(StoredInteger("Left"), bounds[0].toInt());
    EXPECT_EQ(StoredInteger("Top"), bounds[1].toInt());
    EXPECT_EQ(StoredInteger("Width"), 600);
    EXPECT_EQ(StoredInteger("Height"), 350);
    EXPECT_EQ(bounds[2].toInt(), 600);
    EXPECT_EQ(bounds[3].toInt(), 350);
}

// With Qt's own title bar and borders (weston's X11 backend inside Xvfb, as on a desktop), the
// first window still gives its controls their whole size, and the size stored at each close is
// the one the next start shows: no run makes the window grow or shrink.
TEST_F(Wayland, DecoratedWindowsGiveTheControlsTheirSizeAndKeepItAcrossStarts) {
    VirtualDisplay display;
    if (display.Name.isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    }
    const Compositor decorated(display.Name);
    ASSERT_TRUE(decorated.Broken.empty()) << decorated.Broken;
    const QString folder = Folder("pictures");
    QStringList firstBounds;
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        const Finished session = Start(SCX_WINDOW_SESSION, {"Decorated", folder}, true,
                                       {{"QT_QPA_PLATFORM", "wayland"}}, &decorated);
        ASSERT_EQ(session.ExitCode, 0)
            << session.Stdout.toStdString() << session.Stderr.toStdString();
        std::cout << session.Stdout.toStdString();
        const auto report = Report(session.Stdout);
        const QStringList client = report.at("client"), contents = report.at("contents");
        ASSERT_EQ(client.size(), 2);
        ASSERT_EQ(contents.size(), 2);
        EXPECT_GE(client[0].toInt(), contents[0].toInt());
        EXPECT_GE(client[1].toInt(), contents[1].toInt());
        const QStringList bounds = report.at("bounds");
        ASSERT_EQ(bounds.size(), 4);
        EXPECT_EQ(StoredInteger("Width"), bounds[2].toInt());
        EXPECT_EQ(StoredInteger("Height"), bounds[3].toInt());
        if (start == 0) {
            firstBounds = bounds;
            // The frame around the client is counted in the stored size.
            EXPECT_GT(bounds[3].toInt(), client[1].toInt());
        } else {
            EXPECT_EQ(bounds.mid(2), firstBounds.mid(2));
        }
    }
}

} // namespace
