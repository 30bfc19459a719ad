// The windows as a window manager frames them (openbox on an X server of the test's own): the
// frame arrives only after the window is shown, and what depends on it must follow it. And on a
// bare X server, where nothing moves a window that the program puts off the screen.

#include "ChildEnvironment.h"
#include "ConfigFolder.h"
#include "SettingsSupport.h"
#include "VirtualDisplay.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <xcb/xcb.h>

namespace {

// Whether a window manager has announced itself on Display's root window, as EWMH managers do
// once they manage the screen.
bool Managed(const QString& Display) {
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(
        xcb_connect(Display.toLocal8Bit().constData(), nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(c.get()) != 0) {
        return false;
    }
    constexpr const char* Name = "_NET_SUPPORTING_WM_CHECK";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(
            c.get(), xcb_intern_atom(c.get(), 0, static_cast<uint16_t>(std::strlen(Name)), Name),
            nullptr),
        &std::free);
    if (!atom) {
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data->root;
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(
            c.get(), xcb_get_property(c.get(), 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
            nullptr),
        &std::free);
    return property && xcb_get_property_value_length(property.get()) > 0;
}

// An X server with openbox managing it, and a throwaway home for the programs run on it.
class ManagedDisplay {
public:
    [[nodiscard]] static bool Available() {
        return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty();
    }

    ManagedDisplay() {
        if (Display.Name.isEmpty()) {
            return;
        }
        Manager.setProcessEnvironment(Environment());
        Manager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        for (int tries = 0; tries < 200 && !Managed(Display.Name); ++tries) {
            QThread::msleep(50);
        }
    }
    ~ManagedDisplay() {
        Manager.kill();
        Manager.waitForFinished();
    }
    ManagedDisplay(const ManagedDisplay&) = delete;
    ManagedDisplay& operator=(const ManagedDisplay&) = delete;

    [[nodiscard]] QProcessEnvironment Environment() const {
        return scxtest::ChildEnvironment({
            {QStringLiteral("HOME"), Root.path()},
            {QStringLiteral("XDG_CONFIG_HOME"), Root.filePath(QStringLiteral("config"))},
            {QStringLiteral("XDG_RUNTIME_DIR"),
             scxtest::PrivateRuntimeDir(Root.path().toStdString())},
            {QStringLiteral("DISPLAY"), Display.Name},
        });
    }

    // Runs Program to its end; its standard output, or nothing when it failed.
    [[nodiscard]] QString Run(const QString& Program, const QStringList& Arguments) const {
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.start(Program, Arguments);
        const bool finished = process.waitForFinished(60000);
        Errors = process.readAllStandardError().toStdString();
        EXPECT_TRUE(finished && process.exitCode() == 0) << Errors;
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }

    scxtest::VirtualDisplay Display;
    QTemporaryDir Root;
    QProcess Manager;
    mutable std::string Errors; // what the last run wrote on standard error
};

// Centred from the first showing, when the frame the manager adds above it is not yet known.
TEST(WindowManager, TheAboutDialogShowsCentredEveryTime) {
    if (!ManagedDisplay::Available()) {
        GTEST_SKIP() << "needs Xvfb and openbox (tools/deps.sh test)";
    }
    ManagedDisplay desktop;
    ASSERT_FALSE(desktop.Display.Name.isEmpty()) << "Xvfb did not start";
    ASSERT_TRUE(Managed(desktop.Display.Name)) << "openbox did not start";
    const QString output =
        desktop.Run(QStringLiteral(SCX_THEME_SESSION), {QStringLiteral("about")});
    EXPECT_EQ(output.toStdString(), "about 1 0 0\nabout 2 0 0\n") << desktop.Errors;
}

// No manager rescues a window there: a placement stored from a window nearly off the screen
// (a corner of 4 x 3 pixels left on it) comes back wholly on the screen, and is stored so.
TEST(BareServer, AWindowStoredNearlyOffTheScreenComesBackWhollyOnIt) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        GTEST_SKIP() << "needs Xvfb (tools/deps.sh test)";
    }
    scxtest::VirtualDisplay display({"-screen", "0", "1600x1000x24"});
    ASSERT_FALSE(display.Name.isEmpty()) << "Xvfb did not start";
    using namespace scxtest;
    std::filesystem::remove_all(platform::ConfigFolder());
    StoreInteger(WindowKey, "State", 1);
    StoreInteger(WindowKey, "Height", 411);
    StoreInteger(WindowKey, "Width", 696);
    StoreInteger(WindowKey, "Left", 1596);
    StoreInteger(WindowKey, "Top", 997);
    QTemporaryDir pictures;
    QProcess session;
    // The test's own store, which the session reads and writes.
    session.setProcessEnvironment(scxtest::ChildEnvironment({{"DISPLAY", display.Name}}));
    session.start(QStringLiteral(SCX_WINDOW_SESSION), {"Hello", pictures.path() + u'/'});
    ASSERT_TRUE(session.waitForFinished(60000));
    ASSERT_EQ(session.exitCode(), 0) << session.readAllStandardError().toStdString();
    const QString output = QString::fromLocal8Bit(session.readAllStandardOutput());
    const QStringList bounds =
        output.section(QStringLiteral("bounds "), 1).section(u'\n', 0, 0).split(u' ');
    ASSERT_EQ(bounds.size(), 4) << output.toStdString();
    EXPECT_EQ(bounds.join(u' ').toStdString(), "904 589 696 411") << output.toStdString();
    EXPECT_EQ(StoredInteger("Left"), 904);
    EXPECT_EQ(StoredInteger("Top"), 589);
    std::filesystem::remove_all(platform::ConfigFolder());
}

} // namespace
