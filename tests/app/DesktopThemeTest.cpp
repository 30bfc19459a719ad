// The built program on a real X server with a dark desktop theme (Qt's GTK platform theme with
// Adwaita's dark variant): the picture is always white, so its default ink must stay black.

#include "TestSupport.h"

#include <QDir>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <gif_lib.h>
#include <gtest/gtest.h>

namespace {

// The darkest grey of the pixels of a one-image GIF file; -1 when it can't be read.
int DarkestGray(const QString& File) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(File).constData(), &error);
    if (!gif) {
        return -1;
    }
    int darkest = -1;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap) {
        darkest = 255;
        const SavedImage& image = gif->SavedImages[0];
        for (int i = 0; i < image.ImageDesc.Width * image.ImageDesc.Height; ++i) {
            const GifColorType c = gif->SColorMap->Colors[image.RasterBits[i]];
            darkest = std::min(darkest, (c.Red * 11 + c.Green * 16 + c.Blue * 5) / 32);
        }
    }
    DGifCloseFile(gif, &error);
    return darkest;
}

TEST(DesktopTheme, DarkThemeLeavesThePictureInkBlack) {
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const QString gtkTheme = QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                             QStringLiteral("/platformthemes/libqgtk3.so");
    if (xvfbRun.isEmpty() || !QFile::exists(gtkTheme) ||
        !QDir(QStringLiteral("/usr/share/themes/Adwaita-dark")).exists()) {
        GTEST_SKIP() << "needs xvfb-run, qt6-gtk-platformtheme and gnome-themes-extra "
                        "(tools/deps.sh test)";
    }

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(root.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(QString::fromLatin1(name));
    }
    env.insert(QStringLiteral("HOME"), root.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
    env.insert(QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita:dark"));
    QProcess program;
    program.setProcessEnvironment(env);
    // xvfb-run -a takes a free display number, so runs side by side don't meet.
    program.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"),
                            QStringLiteral("-nolisten tcp -screen 0 1024x768x24"),
                            QStringLiteral(SCX_PROGRAM), QStringLiteral("Hello")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    // Light grey (240) ink on white would be the theme's window-text colour.
    const int darkest = DarkestGray(root.filePath(QStringLiteral("Scrivolux.gif")));
    EXPECT_GE(darkest, 0) << "no picture";
    EXPECT_LE(darkest, 16);
}

} // namespace
