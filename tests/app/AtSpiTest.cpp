// The built program as screen readers meet it on an X desktop under the GTK theme: on the
// accessibility bus of a session bus of the test's own, one application for the process, whose
// window is announced as a window.

#include "ChildEnvironment.h"
#include "VirtualDisplay.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

constexpr const char* AtSpiBusLauncher = "/usr/libexec/at-spi-bus-launcher";

QString Missing() {
    const QString gtkTheme = QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                             QStringLiteral("/platformthemes/libqgtk3.so");
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
        !QFile::exists(QString::fromLatin1(AtSpiBusLauncher)) || !QFile::exists(gtkTheme)) {
        return QStringLiteral("needs Xvfb, dbus-daemon, at-spi2-core and qt6-gtk-platformtheme "
                              "(tools/deps.sh test)");
    }
    return {};
}

// An accessible object: its bus name and path.
using Accessible = std::pair<QString, QString>;

QDBusMessage Call(const QDBusConnection& Bus, const Accessible& Object, const QString& Interface,
                  const QString& Method, const QVariantList& Arguments = {}) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(Object.first, Object.second, Interface, Method);
    message.setArguments(Arguments);
    return Bus.call(message, QDBus::Block, 2000);
}

std::vector<Accessible> Children(const QDBusConnection& Bus, const Accessible& Object) {
    const QDBusMessage reply = Call(Bus, Object, QStringLiteral("org.a11y.atspi.Accessible"),
                                    QStringLiteral("GetChildren"));
    std::vector<Accessible> children;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return children;
    }
    const QDBusArgument list = reply.arguments().front().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString name;
        QDBusObjectPath path;
        list.beginStructure();
        list >> name >> path;
        list.endStructure();
        children.emplace_back(name, path.path());
    }
    list.endArray();
    return children;
}

QString Text(const QDBusMessage& Reply) {
    if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().isEmpty()) {
        return {};
    }
    const QVariant value = Reply.arguments().front();
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant().toString()
                                            : value.toString();
}

TEST(AtSpi, OneApplicationWhoseWindowIsAWindow) {
    if (const QString missing = Missing(); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    scxtest::VirtualDisplay display;
    ASSERT_FALSE(display.Name.isEmpty()) << "Xvfb did not start";
    QTemporaryDir root;
    const QProcessEnvironment environment = scxtest::ChildEnvironment({
        {QStringLiteral("HOME"), root.path()},
        {QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config"))},
        {QStringLiteral("XDG_RUNTIME_DIR"), scxtest::PrivateRuntimeDir(root.path().toStdString())},
        {QStringLiteral("DISPLAY"), display.Name},
    });
    QProcess sessionBus;
    sessionBus.setProcessEnvironment(environment);
    sessionBus.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
    ASSERT_TRUE(sessionBus.waitForReadyRead(10000));
    const QString address = QString::fromLatin1(sessionBus.readLine()).trimmed();

    QProcessEnvironment programEnvironment = environment;
    programEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    programEnvironment.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
    // Qt joins the bus when a screen reader runs; none does here.
    programEnvironment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"),
                              QStringLiteral("1"));
    QProcess program;
    program.setProcessEnvironment(programEnvironment);
    program.start(QStringLiteral(SCX_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());

    std::vector<Accessible> ours;
    QString windowRole;
    {
        const QDBusConnection session =
            QDBusConnection::connectToBus(address, QStringLiteral("scx-session"));
        const QString a11yAddress =
            Text(Call(session, {"org.a11y.Bus", "/org/a11y/bus"}, QStringLiteral("org.a11y.Bus"),
                      QStringLiteral("GetAddress")));
        ASSERT_FALSE(a11yAddress.isEmpty()) << "no accessibility bus";
        const QDBusConnection a11y =
            QDBusConnection::connectToBus(a11yAddress, QStringLiteral("scx-a11y"));
        const Accessible desktop = {QStringLiteral("org.a11y.atspi.Registry"),
                                    QStringLiteral("/org/a11y/atspi/accessible/root")};
        const auto applications = [&] {
            std::vector<Accessible> found;
            for (const Accessible& app : Children(a11y, desktop)) {
                const QDBusMessage pid =
                    Call(a11y, {"org.freedesktop.DBus", "/org/freedesktop/DBus"},
                         QStringLiteral("org.freedesktop.DBus"),
                         QStringLiteral("GetConnectionUnixProcessID"), {app.first});
                if (!pid.arguments().isEmpty() &&
                    pid.arguments().front().toLongLong() == program.processId()) {
                    found.push_back(app);
                }
            }
            return found;
        };
        // Once the window is there, and a while longer for a second bridge to show.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const std::vector<Accessible> apps = applications();
                return std::any_of(apps.begin(), apps.end(),
                                   [&](const Accessible& A) { return !Children(a11y, A).empty(); });
            },
            20000));
        QTest::qWait(1500);
        ours = applications();
        for (const Accessible& app : ours) {
            for (const Accessible& window : Children(a11y, app)) {
                windowRole = Text(Call(a11y, window, QStringLiteral("org.a11y.atspi.Accessible"),
                                       QStringLiteral("GetRoleName")));
            }
        }
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("scx-a11y"));
    QDBusConnection::disconnectFromBus(QStringLiteral("scx-session"));
    program.kill();
    program.waitForFinished();
    sessionBus.kill();
    sessionBus.waitForFinished();

    EXPECT_EQ(ours.size(), 1u);
    EXPECT_TRUE(windowRole == "frame" || windowRole == "window") << windowRole.toStdString();
}

} // namespace
