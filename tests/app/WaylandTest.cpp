// The program on a Wayland desktop: a headless weston compositor of the test's own, with the
// built program and the real window (tests/app/WindowSession.cpp) as its clients; and, for the
// clipboard, drags and dialogs, which need a seat, weston on an X server of the test's own, driven
// with xdotool and read with wl-clipboard. Skipped, with the reason, where one of these is not
// installed.

#include "ChildEnvironment.h"
#include "GifDecoder.h"
#include "SettingsSupport.h"
#include "TestSupport.h"
#include "VirtualDisplay.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace fs = std::filesystem;
using namespace scxtest;

namespace {

using scxtest::VirtualDisplay;

// Whether Qt has a platform plugin for Wayland, found as Qt finds one: by the keys in the
// metadata of the plugins in its platforms folder, whatever the files are called.
bool HasWaylandPlugin() {
    const QDir folder(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    const QStringList files = folder.entryList({QStringLiteral("*.so")}, QDir::Files);
    return std::any_of(files.begin(), files.end(), [&](const QString& File) {
        const QJsonArray keys = QPluginLoader(folder.filePath(File))
                                    .metaData()
                                    .value(u"MetaData")
                                    .toObject()
                                    .value(u"Keys")
                                    .toArray();
        return keys.contains(QStringLiteral("wayland"));
    });
}

// Empty once weston has opened Socket in the test's runtime folder (it gets 10 s), else why not,
// with what weston wrote to Log.
std::string AwaitSocket(const QString& Socket, const QString& Log) {
    const QString path = qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/' + Socket;
    for (int i = 0; i < 200 && !QFile::exists(path); ++i) {
        QThread::msleep(50);
    }
    if (QFile::exists(path)) {
        return {};
    }
    QFile file(Log);
    return "weston did not open its socket; it said:\n" +
           (file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "nothing");
}

// A weston on a socket of its own in the test's private XDG_RUNTIME_DIR: headless, or with
// X11Display its X11 backend, whose windows Qt decorates itself as on a desktop.
class Compositor {
public:
    explicit Compositor(const QString& X11Display = {}) {
        const QString weston = QStandardPaths::findExecutable("weston");
        if (weston.isEmpty()) {
            Missing = "weston is not installed (package weston)";
            return;
        }
        if (!HasWaylandPlugin()) {
            Missing = "Qt's Wayland plugin is not installed (package qt6-wayland)";
            return;
        }
        const bool x11 = !X11Display.isEmpty();
        Socket = QStringLiteral("scx-wayland-%1%2")
                     .arg(QCoreApplication::applicationPid())
                     .arg(x11 ? "-x11" : "");
        const QString log = QString::fromStdString(
            (scxtest::HomeDir() / (x11 ? "weston-x11.log" : "weston.log")).string());
        Server_.setProcessChannelMode(QProcess::MergedChannels);
        Server_.setStandardOutputFile(log);
        QStringList arguments = {"--socket=" + Socket, "--idle-time=0", "--no-config"};
        if (x11) {
            Server_.setProcessEnvironment(scxtest::ChildEnvironment({{"DISPLAY", X11Display}}));
            arguments << "--backend=x11-backend.so"
                      << "--use-pixman"
                      << "--width=1024"
                      << "--height=768";
        } else {
            arguments << "--backend=headless-backend.so";
        }
        Server_.start(weston, arguments);
        Broken = AwaitSocket(Socket, log);
    }
    ~Compositor() {
        Server_.terminate();
        if (!Server_.waitForFinished(5000)) {
            Server_.kill();
        }
        Server_.waitForFinished();
    }
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    std::string Missing; // what is not installed, if anything
    std::string Broken;  // why an installed weston did not start, if it did not
    QString Socket;

private:
    QProcess Server_;
};

// The environment of a client of the compositor at Socket, or of a run with no display at all
// when Socket is empty. Extra names more variables, an empty value removing one.
QProcessEnvironment ClientEnvironment(const QString& Socket,
                                      std::map<QString, QString> Extra = {}) {
    if (!Socket.isEmpty()) {
        Extra.try_emplace("WAYLAND_DISPLAY", Socket);
        // Qt 6.4's Wayland input method support dereferences the compositor's seat at every
        // key event, and a headless weston has none; the typing here needs no input method.
        Extra.try_emplace("QT_IM_MODULE", "none");
        // Qt's Wayland plugin leaves allocations of libwayland-client behind at the end, from
        // code unloaded by then, which no suppression can name. The program's own leaks are
        // looked for in the runs without Wayland.
        const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
        Extra.try_emplace("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "detect_leaks=0");
    }
    return scxtest::ChildEnvironment(Extra);
}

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

    QTemporaryDir Root_;

    void SetUp() override {
        if (!Weston->Missing.empty()) {
            GTEST_SKIP() << Weston->Missing;
        }
        ASSERT_TRUE(Weston->Broken.empty()) << Weston->Broken;
        ConfigTest::SetUp();
        ASSERT_TRUE(Root_.isValid());
    }

    QString Folder(const char* Name) const {
        const QString path = Root_.filePath(QString::fromLatin1(Name));
        QDir().mkpath(path);
        return path + u'/';
    }

    // The environment of a client of the suite's compositor, or of a run with no display.
    static QProcessEnvironment Environment(bool OnWayland,
                                           const std::map<QString, QString>& Extra = {},
                                           const Compositor* On = nullptr) {
        return ClientEnvironment(OnWayland ? (On ? On : Weston)->Socket : QString(), Extra);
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
    // by the desktop entry's id. (An object is written interface@id before libwayland 1.23,
    // interface#id since.)
    const Finished onWayland = Start(SCX_PROGRAM, {"Hello", "Wayland"}, true,
                                     {{"HOME", wayland}, {"WAYLAND_DEBUG", "client"}});
    ASSERT_EQ(onWayland.ExitCode, 0) << onWayland.Stderr.right(2000).toStdString();
    EXPECT_TRUE(
        onWayland.Stderr.contains(QRegularExpression(QStringLiteral(R"(xdg_toplevel[@#]\d+)"))));
    EXPECT_TRUE(onWayland.Stderr.contains(QStringLiteral(".set_app_id(\"" SCX_APP_ID "\")")));

    const Finished offScreen =
        Start(SCX_PROGRAM, {"Hello", "Wayland"}, false, {{"HOME", headless}});
    ASSERT_EQ(offScreen.ExitCode, 0) << offScreen.Stderr.toStdString();
    const std::string picture = ReadBytes((wayland + "Scrivolux.gif").toStdString());
    EXPECT_EQ(picture.substr(0, 6), "GIF89a");
    EXPECT_EQ(picture, ReadBytes((headless + "Scrivolux.gif").toStdString()));
}

// Glyphs drawn for a screen of ratio 2 would be unhinted; the picture's are not.
TEST_F(Wayland, ThePictureIsTheSameAtEveryScaleFactor) {
    const QStringList text = {"The",  "quick", "brown", "fox",  "jumps",
                              "over", "the",   "lazy",  "dog,", "1234567890"};
    std::string first;
    for (const char* scale : {"1", "1.5", "2"}) {
        SCOPED_TRACE(scale);
        const QString home = Folder(scale);
        const Finished run =
            Start(SCX_PROGRAM, text, true, {{"HOME", home}, {"QT_SCALE_FACTOR", scale}});
        ASSERT_EQ(run.ExitCode, 0) << run.Stderr.right(2000).toStdString();
        const std::string picture = ReadBytes((home + "Scrivolux.gif").toStdString());
        EXPECT_EQ(picture.substr(0, 6), "GIF89a");
        if (first.empty()) {
            first = picture;
        }
        EXPECT_TRUE(picture == first);
    }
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
// window still gives its controls their whole size, and stores the same size for them as an X11
// session does: the first-run placement an X11 session stored stays as it is, start after start,
// though this frame is thicker than the one that placement was made for.
TEST_F(Wayland, DecoratedWindowsGiveTheControlsTheirSizeAndKeepItAcrossStarts) {
    VirtualDisplay display;
    if (display.Name.isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    }
    const Compositor decorated(display.Name);
    ASSERT_TRUE(decorated.Broken.empty()) << decorated.Broken;
    const QString folder = Folder("pictures");
    StoreInteger(WindowKey, "State", 1);
    StoreInteger(WindowKey, "Left", 200);
    StoreInteger(WindowKey, "Top", 136);
    StoreInteger(WindowKey, "Width", 696);
    StoreInteger(WindowKey, "Height", 411);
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
        EXPECT_EQ(bounds[2].toInt(), 696);
        EXPECT_EQ(bounds[3].toInt(), 411);
        EXPECT_EQ(StoredInteger("Width"), 696);
        EXPECT_EQ(StoredInteger("Height"), 411);
        // The frame around the client is counted in the outer size.
        EXPECT_GT(bounds[3].toInt(), client[1].toInt());
    }
}

// weston with its X11 backend on an Xvfb of the test's own: a compositor with a seat, hence a
// clipboard and drags, whose pointer and keyboard xdotool drives through the X server. The kiosk
// shell shows every window filling the one output, whose top-left corner is the X screen's, the
// window mapped last on top.
class Desktop {
public:
    Desktop() {
        const std::pair<const char*, const char*> tools[] = {{"Xvfb", "xvfb"},
                                                             {"weston", "weston"},
                                                             {"wl-paste", "wl-clipboard"},
                                                             {"xdotool", "xdotool"}};
        for (const auto& [tool, package] : tools) {
            if (QStandardPaths::findExecutable(tool).isEmpty()) {
                Missing = std::string(tool) + " is not installed (package " + package + ")";
                return;
            }
        }
        if (!HasWaylandPlugin()) {
            Missing = "Qt's Wayland plugin is not installed (package qt6-wayland)";
            return;
        }
        // Its screen is wider than the compositor's window, so that the pointer can leave it.
        Display = X_.emplace().Name;
        if (Display.isEmpty()) {
            Broken = "Xvfb did not start";
            return;
        }
        static int count = 0;
        Socket = QStringLiteral("scx-desktop-%1-%2")
                     .arg(QCoreApplication::applicationPid())
                     .arg(++count);
        const QString log = QString::fromStdString(
            (scxtest::HomeDir() / ("weston-desktop-" + std::to_string(count) + ".log")).string());
        Server_.setProcessEnvironment(scxtest::ChildEnvironment({{"DISPLAY", Display}}));
        Server_.setProcessChannelMode(QProcess::MergedChannels);
        Server_.setStandardOutputFile(log);
        Server_.start("weston",
                      {"--backend=x11-backend.so", "--shell=kiosk-shell.so", "--socket=" + Socket,
                       "--idle-time=0", "--no-config", "--width=800", "--height=600"});
        Broken = AwaitSocket(Socket, log);
    }
    // The compositor ends first, while its X server still answers.
    ~Desktop() {
        if (Server_.state() != QProcess::NotRunning) {
            Server_.terminate();
            if (!Server_.waitForFinished(5000)) {
                Server_.kill();
                Server_.waitForFinished();
            }
        }
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // xdotool on the X server, its steps in order.
    void Input(const QStringList& Arguments) const {
        QProcess tool;
        tool.setProcessEnvironment(scxtest::ChildEnvironment({{"DISPLAY", Display}}));
        tool.start("xdotool", Arguments);
        EXPECT_TRUE(tool.waitForFinished(10000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }
    // The pointer to At. weston's X11 backend takes the pointer's place only when it comes into
    // its window, and moves it by the motions after that: so out, in, and one motion.
    void PointTo(QPoint At) const {
        Input({"mousemove", "1000", "700", "mousemove", QString::number(At.x() - 1),
               QString::number(At.y()), "mousemove", QString::number(At.x()),
               QString::number(At.y())});
    }

    // What wl-paste gives with Arguments.
    QByteArray Paste(const QStringList& Arguments) const {
        QProcess paste;
        paste.setProcessEnvironment(ClientEnvironment(Socket));
        paste.start("wl-paste", Arguments);
        EXPECT_TRUE(paste.waitForFinished(10000)) << Arguments.join(u' ').toStdString();
        return paste.readAllStandardOutput();
    }

    std::string Missing;
    std::string Broken;
    QString Display;
    QString Socket;

private:
    std::optional<VirtualDisplay> X_;
    QProcess Server_;
};

// A picture_session (tests/app/PictureSession.cpp) on the desktop, ended by closing its input.
class Session {
public:
    Session(const Desktop& On, const QStringList& Arguments) {
        Process_.setProcessEnvironment(
            ClientEnvironment(On.Socket, {{"QT_QPA_PLATFORM", "wayland"}}));
        Process_.start(SCX_PICTURE_SESSION, Arguments);
        Ready = WaitFor("ready").has_value();
        EXPECT_TRUE(Ready) << Process_.readAllStandardError().toStdString();
    }
    ~Session() {
        Process_.closeWriteChannel();
        if (!Process_.waitForFinished(10000)) {
            Process_.kill();
            Process_.waitForFinished();
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The words after the next output line that begins with Name, waiting up to ten seconds;
    // the lines read on the way are kept as well.
    std::optional<QStringList> WaitFor(const QString& Name) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            while (Process_.canReadLine()) {
                QStringList words =
                    QString::fromLocal8Bit(Process_.readLine()).trimmed().split(u' ');
                const QString name = words.takeFirst();
                Lines_[name] = words;
                if (name == Name) {
                    return words;
                }
            }
            if (!Process_.waitForReadyRead(500) && Process_.state() == QProcess::NotRunning) {
                break;
            }
        }
        return std::nullopt;
    }
    // The preview's centre, which is on the screen where it is in the window.
    QPoint Preview() const {
        const auto it = Lines_.find("preview");
        return it == Lines_.end()
                   ? QPoint()
                   : QPoint(it->second.value(0).toInt(), it->second.value(1).toInt());
    }

    bool Ready = false;

private:
    QProcess Process_;
    std::map<QString, QStringList> Lines_;
};

// ReadBytes in the Qt terms of the clipboard and the drop it is compared with.
QByteArray ReadAll(const QString& Path) {
    return QByteArray::fromStdString(ReadBytes(Path.toStdString()));
}

// A form of the picture that other programs take as Type: the GIF is exactly the file Save
// wrote, the PNG a PNG of its pixels, and any other image form at least a picture of its size.
void ExpectPictureForm(const QString& Type, const QByteArray& Bytes, const QByteArray& Saved) {
    SCOPED_TRACE(Type.toStdString());
    if (Type == u"image/gif") {
        EXPECT_EQ(Bytes, Saved) << "starts with " << Bytes.left(2).toStdString();
        return;
    }
    QBuffer buffer;
    buffer.setData(Bytes);
    QImageReader reader(&buffer);
    const scxtest::DecodedGif gif = scxtest::DecodeGif(Saved);
    ASSERT_TRUE(gif.Ok()) << gif.Error;
    const QImage fromGif = gif.Image();
    if (Type == u"image/png") {
        EXPECT_EQ(reader.format().toStdString(), "png");
        EXPECT_EQ(reader.read().convertToFormat(QImage::Format_RGB32), fromGif);
    } else {
        EXPECT_EQ(reader.read().size(), fromGif.size());
    }
}

class WaylandDesktop : public ConfigTest {
protected:
    std::unique_ptr<Desktop> Screen_;
    QTemporaryDir Root_;

    // A compositor for each test: what one test leaves on the clipboard stays out of the next.
    void SetUp() override {
        Screen_ = std::make_unique<Desktop>();
        if (!Screen_->Missing.empty()) {
            GTEST_SKIP() << Screen_->Missing;
        }
        ASSERT_TRUE(Screen_->Broken.empty()) << Screen_->Broken;
        ConfigTest::SetUp();
        ASSERT_TRUE(Root_.isValid());
    }
    void TearDown() override {
        Screen_.reset();
        ConfigTest::TearDown();
    }

    QString Folder(const char* Name) const {
        const QString path = Root_.filePath(QString::fromLatin1(Name));
        QDir().mkpath(path);
        return path + u'/';
    }
};

TEST_F(WaylandDesktop, CopyPutsTheSavedFileOnTheClipboard) {
    const QString folder = Folder("pictures");
    Session source(*Screen_, {"Copied on Wayland", folder});
    ASSERT_TRUE(source.Ready);
    const QByteArray saved = ReadAll(folder + "Scrivolux.gif");
    ASSERT_EQ(saved.left(6), "GIF89a");

    // A click gives the preview the focus, and the copy keys copy, as a user does.
    Screen_->PointTo(source.Preview());
    ASSERT_TRUE(source.WaitFor("entered"));
    Screen_->Input({"click", "1", "key", "ctrl+c"});
    QStringList types;
    for (int i = 0; i < 100 && !types.contains("image/gif"); ++i) {
        QThread::msleep(100);
        types = QString::fromLatin1(Screen_->Paste({"--list-types"})).split(u'\n');
    }
    EXPECT_TRUE(types.contains("image/gif")) << types.join(u' ').toStdString();
    EXPECT_TRUE(types.contains("image/png")) << types.join(u' ').toStdString();
    for (const QString& type : types) {
        if (type.startsWith(u"image/")) {
            ExpectPictureForm(type, Screen_->Paste({"--no-newline", "-t", type}), saved);
        }
    }
}

TEST_F(WaylandDesktop, DragHandsTheSavedFileToAnotherProgram) {
    const QString folder = Folder("pictures"), dropped = Folder("dropped");
    Session source(*Screen_, {"Dragged on Wayland", folder});
    ASSERT_TRUE(source.Ready);
    const QByteArray saved = ReadAll(folder + "Scrivolux.gif");
    ASSERT_EQ(saved.left(6), "GIF89a");

    Screen_->PointTo(source.Preview());
    ASSERT_TRUE(source.WaitFor("entered"));
    Screen_->Input(
        {"mousedown", "1", "mousemove_relative", "10", "0", "mousemove_relative", "10", "0"});
    // The drop target comes on top of the window with the drag under way, under the pointer.
    Session target(*Screen_, {"--drop", dropped});
    ASSERT_TRUE(target.Ready);
    Screen_->Input({"mousemove_relative", "10", "0", "sleep", "0.2", "mousemove_relative", "10",
                    "0", "sleep", "0.2", "mouseup", "1"});
    const auto types = target.WaitFor("dropped");
    ASSERT_TRUE(types) << "nothing was dropped";
    EXPECT_TRUE(types->contains("image/gif")) << types->join(u' ').toStdString();
    EXPECT_TRUE(types->contains("image/png")) << types->join(u' ').toStdString();
    for (const QString& type : *types) {
        if (type.startsWith(u"image/")) {
            ExpectPictureForm(type, ReadAll(dropped + QString(type).replace(u'/', u'_')), saved);
        }
    }
    // The file a drag names holds the same bytes.
    ASSERT_TRUE(types->contains("text/uri-list"));
    const QList<QByteArray> uris = ReadAll(dropped + "text_uri-list").trimmed().split('\n');
    ASSERT_EQ(uris.size(), 1);
    EXPECT_EQ(ReadAll(QUrl(QString::fromUtf8(uris.front().trimmed())).toLocalFile()), saved);
}

// On Wayland a dialog without a parent is a window of its own, which the compositor places
// anywhere; the About dialog is the main window's, as the client's requests show.
TEST_F(WaylandDesktop, AboutOpensAsADialogOfTheMainWindow) {
    QProcess program;
    program.setProcessEnvironment(ClientEnvironment(
        Screen_->Socket, {{"HOME", Folder("home")}, {"WAYLAND_DEBUG", "client"}}));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(SCX_PROGRAM, QStringList{});
    ASSERT_TRUE(program.waitForStarted());
    // The first group of Pattern in the client's requests and events so far, waiting up to ten
    // seconds for it.
    QString requests;
    const auto waitFor = [&](const char* Pattern) {
        const QRegularExpression pattern(QString::fromLatin1(Pattern));
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            requests += QString::fromLocal8Bit(program.readAll());
            if (const auto match = pattern.match(requests); match.hasMatch()) {
                return match.captured(1);
            }
            if (clock.elapsed() >= 10000 || program.state() != QProcess::Running) {
                break;
            }
            program.waitForReadyRead(200);
        }
        ADD_FAILURE() << "nothing like " << Pattern << " in\n"
                      << requests.right(2000).toStdString();
        return QString();
    };
    const QString window = waitFor(R"(get_toplevel\(new id (xdg_toplevel[@#]\d+)\))");
    // Drawn filling the screen, without a frame: "About..." is where the form puts it, at
    // (600, 306), 78 x 34; the click waits until the program knows the pointer is there.
    waitFor(R"(configure\(800, 600, array\[[1-9]\d*\]\)[\s\S]*ack_configure[\s\S]*(commit)\(\))");
    Screen_->PointTo(QPoint(639, 323));
    waitFor(
        R"(wl_pointer[@#]\d+\.(?:enter\(\d+, wl_surface[@#]\d+,|motion\(\d+,) (639)\.0+, 323\.0+\))");
    Screen_->Input({"click", "1"});
    const QString dialog =
        waitFor(R"(get_toplevel[\s\S]*get_toplevel\(new id (xdg_toplevel[@#]\d+)\))");
    ASSERT_FALSE(dialog.isEmpty());
    EXPECT_TRUE(requests.contains(dialog + ".set_parent(" + window + ")"))
        << "the dialog is a window of its own";
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished();
    }
}

} // namespace
