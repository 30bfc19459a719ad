// The built program on a real X server with a dark desktop theme (Qt's GTK platform theme with
// Adwaita's dark variant): the picture is always white, so its default ink must stay black; the
// text box and the About dialog's links must stay readable, measured from what they draw.

#include "ChildEnvironment.h"
#include "GifDecoder.h"
#include "Graphics.h"
#include "TestSupport.h"
#include "VirtualDisplay.h"

#include <QColor>
#include <QDir>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace {

// The darkest grey of a one-image GIF file's pixels; -1 when it can't be read.
int DarkestGray(const QString& File) {
    const scxtest::DecodedGif gif = scxtest::DecodeGifFile(File.toStdString());
    if (!gif.Ok()) {
        return -1;
    }
    int darkest = 255;
    for (int y = 0; y < gif.Height; ++y) {
        for (int x = 0; x < gif.Width; ++x) {
            darkest = std::min(darkest, gif.Gray(x, y));
        }
    }
    return darkest;
}

// A program run on an X server of its own under a GTK theme ("Adwaita:dark", "Adwaita"), with a
// throwaway home; nullopt where the packages for it are missing.
class ThemedRun {
public:
    [[nodiscard]] static QString Missing() {
        const QString gtkTheme = QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                                 QStringLiteral("/platformthemes/libqgtk3.so");
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            !QFile::exists(gtkTheme) ||
            !QDir(QStringLiteral("/usr/share/themes/Adwaita-dark")).exists()) {
            return QStringLiteral("needs Xvfb, qt6-gtk-platformtheme and gnome-themes-extra "
                                  "(tools/deps.sh test)");
        }
        return {};
    }

    // Extra is added to the environment (a language, say).
    ThemedRun(const QString& Theme, const QString& Program, const QStringList& Arguments,
              const std::map<QString, QString>& Extra = {}) {
        if (Display.Name.isEmpty()) {
            Errors = "Xvfb did not start";
            return;
        }
        QProcessEnvironment environment = scxtest::ChildEnvironment({
            {QStringLiteral("HOME"), Root.path()},
            {QStringLiteral("XDG_CONFIG_HOME"), Root.filePath(QStringLiteral("config"))},
            {QStringLiteral("XDG_RUNTIME_DIR"),
             scxtest::PrivateRuntimeDir(Root.path().toStdString())},
            {QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3")},
            {QStringLiteral("GTK_THEME"), Theme},
            {QStringLiteral("DISPLAY"), Display.Name},
        });
        for (const auto& [name, value] : Extra) {
            environment.insert(name, value);
        }
        Process.setProcessEnvironment(environment);
        Process.start(Program, Arguments);
        Finished = Process.waitForFinished(60000);
        Output = QString::fromLocal8Bit(Process.readAllStandardOutput());
        Errors = Process.readAllStandardError().toStdString();
    }

    scxtest::VirtualDisplay Display;
    QTemporaryDir Root;
    QProcess Process;
    bool Finished = false;
    QString Output;
    std::string Errors;
};

TEST(DesktopTheme, DarkThemeLeavesThePictureInkBlack) {
    if (const QString missing = ThemedRun::Missing(); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    ThemedRun run(QStringLiteral("Adwaita:dark"), QStringLiteral(SCX_PROGRAM),
                  {QStringLiteral("Hello")});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.Process.exitCode(), 0) << run.Errors;
    // Light grey (240) ink on white would be the theme's window-text colour.
    const int darkest = DarkestGray(run.Root.filePath(QStringLiteral("Scrivolux.gif")));
    EXPECT_GE(darkest, 0) << "no picture";
    EXPECT_LE(darkest, 16);
}

// Every colour of the font dialog stays readable in the text box: under 3:1 against the desktop's
// base, the box shows it on the picture's white, else on the base. The About links keep their
// blue on a light desktop and take one of at least 4.5:1 on a dark one.
TEST(DesktopTheme, TheTextBoxAndTheLinksStayReadable) {
    if (const QString missing = ThemedRun::Missing(); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ThemedRun run(dark ? QStringLiteral("Adwaita:dark") : QStringLiteral("Adwaita"),
                      QStringLiteral(SCX_THEME_SESSION), {});
        ASSERT_TRUE(run.Finished);
        ASSERT_EQ(run.Process.exitCode(), 0) << run.Errors;
        QColor base;
        int boxes = 0, links = 0;
        for (const QString& line : run.Output.split(u'\n', Qt::SkipEmptyParts)) {
            SCOPED_TRACE(line.toStdString());
            const QStringList f = line.split(u' ');
            if (f[0] == "base") {
                base = QColor(f[1]);
                // The theme must really be what the run asked for.
                ASSERT_EQ(platform::ContrastRatio(base, Qt::white) > 3, dark);
                continue;
            }
            ASSERT_EQ(f.size(), 5);
            const QColor background(f[2]), ink(f[3]);
            const double contrast = f[4].toDouble();
            if (f[0] == "box") {
                ++boxes;
                const QColor expected =
                    platform::ContrastRatio(ink, base) < 3 ? QColor(Qt::white) : base;
                EXPECT_EQ(background.name(), expected.name());
                if (dark) {
                    EXPECT_GE(contrast, 3.0);
                }
            } else if (f[0] == "link") {
                ++links;
                if (dark) {
                    EXPECT_GE(contrast, 4.5);
                    EXPECT_GT(ink.blue(), std::max(ink.red(), ink.green()));
                } else {
                    EXPECT_EQ(ink.name(), "#0000ff");
                }
            }
        }
        EXPECT_EQ(boxes, 9);
        EXPECT_EQ(links, 2);
    }
}

// The theme gives the standard buttons mnemonics of its own ("_Cancel"); still Alt and a letter
// reaches one control of a window, in each language.
TEST(DesktopTheme, NoTwoControlsOfAWindowShareAMnemonic) {
    if (const QString missing = ThemedRun::Missing(); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    for (const char* lang : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        SCOPED_TRACE(lang);
        ThemedRun run(QStringLiteral("Adwaita"), QStringLiteral(SCX_THEME_SESSION),
                      {QStringLiteral("mnemonics"),
                       QString::fromStdString(scxtest::TranslationsDir().string())},
                      {{QStringLiteral("LANG"), QString::fromLatin1(lang)}});
        ASSERT_TRUE(run.Finished);
        ASSERT_EQ(run.Process.exitCode(), 0) << run.Errors;
        QStringList walked, shared;
        for (const QString& line : run.Output.split(u'\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(u"cancel ")) {
                // The theme is really the one that gives mnemonics to the standard buttons.
                EXPECT_TRUE(line.contains(u'&')) << line.toStdString();
            } else if (line.startsWith(u"walked ")) {
                walked << line.mid(7);
            } else if (line.startsWith(u"shared ")) {
                shared << line;
            }
        }
        EXPECT_EQ(walked, QStringList({"main", "about", "font"}));
        EXPECT_TRUE(shared.isEmpty()) << shared.join(u'\n').toStdString();
    }
}

} // namespace
