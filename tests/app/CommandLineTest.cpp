// Command-line mode end to end: the built program in a private home without a display, its
// GIF file read back with giflib.

#include "TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Result {
    int ExitCode = -1;
    QString Stderr;
};

struct Decoded {
    int Width = 0, Height = 0;
    std::vector<int> Gray; // row by row
    [[nodiscard]] int At(int x, int y) const {
        return Gray[static_cast<std::size_t>(y * Width + x)];
    }
};

class CommandLine : public ::testing::Test {
protected:
    QTemporaryDir Root;
    fs::path Home() const { return fs::path(Root.path().toStdString()) / "home"; }

    void SetUp() override {
        ASSERT_TRUE(Root.isValid());
        fs::create_directories(Home());
    }

    Result Run(const QStringList& Arguments, const fs::path& HomeDir) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        const fs::path base = fs::path(Root.path().toStdString());
        fs::create_directories(base / "run");
        fs::permissions(base / "run", fs::perms::owner_all);
        env.insert("HOME", QString::fromStdString(HomeDir.string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((base / "config").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((base / "cache").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((base / "run").string()));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(SCX_PROGRAM, Arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    static std::optional<Decoded> Decode(const fs::path& File) {
        int error = 0;
        GifFileType* gif = DGifOpenFileName(File.c_str(), &error);
        if (!gif)
            return std::nullopt;
        std::optional<Decoded> out;
        if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap) {
            Decoded d{gif->SWidth, gif->SHeight, {}};
            const SavedImage& image = gif->SavedImages[0];
            for (int i = 0; i < d.Width * d.Height; ++i) {
                const GifColorType c = gif->SColorMap->Colors[image.RasterBits[i]];
                d.Gray.push_back((c.Red * 11 + c.Green * 16 + c.Blue * 5) / 32);
            }
            out = d;
        }
        DGifCloseFile(gif, &error);
        return out;
    }
};

TEST_F(CommandLine, HelloWorldIsSavedInTheFirstRunFolder) {
    for (const bool desktop : {true, false}) {
        const fs::path folder = desktop ? Home() / "Desktop" : Home();
        if (desktop)
            fs::create_directories(folder);
        else
            fs::remove_all(Home() / "Desktop");
        const Result r = Run({"Hello", "World"}, Home());
        EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
        const auto gif = Decode(folder / "Scrivolux.gif");
        ASSERT_TRUE(gif) << "desktop " << desktop;
        EXPECT_EQ(gif->Width, 96);
        EXPECT_EQ(gif->Height, 18);
        int dark = 0;
        for (int y = 0; y < gif->Height; ++y)
            for (int x = 0; x < gif->Width; ++x) {
                dark += gif->At(x, y) < 100;
                // Only the text cell of "Hello World " is drawn on; the rest stays white.
                if (y >= 14 || x >= 80) {
                    EXPECT_EQ(gif->At(x, y), 255) << x << "," << y;
                }
            }
        EXPECT_GT(dark, 40);
        fs::remove(folder / "Scrivolux.gif");
    }
}

TEST_F(CommandLine, FolderThatCannotExistFailsWithStatus1) {
    // Below a regular file nothing can be created, not even by root.
    std::ofstream(Home() / "file") << "x";
    const fs::path home = Home() / "file" / "home";
    const Result r = Run({"Hello"}, home);
    EXPECT_EQ(r.ExitCode, 1);
    const QString expected =
        "Cannot create file " + QString::fromStdString((home / "Scrivolux.gif").string()) + ".";
    EXPECT_TRUE(r.Stderr.contains(expected)) << r.Stderr.toStdString();
}

TEST_F(CommandLine, WithoutArgumentsAndDisplayExitsWith2) {
    const Result r = Run({}, Home());
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_TRUE(r.Stderr.contains("display")) << r.Stderr.toStdString();
    EXPECT_TRUE(r.Stderr.contains("command-line mode")) << r.Stderr.toStdString();
    EXPECT_FALSE(fs::exists(Home() / "Scrivolux.gif"));
}

TEST_F(CommandLine, EveryArgumentIsTextEvenQtOptions) {
    struct Case {
        QStringList Arguments;
        int Width;
    };
    const Case cases[] = {
        {{"-reverse"}, 9 * 8},   {{"-reverse", "-style", "x"}, 18 * 8},
        {{"", "ab", ""}, 3 * 8}, // empty arguments give nothing
        {{"a  b"}, 5 * 8},       // one argument keeps its spaces
        {{"''"}, 3 * 8},         // two apostrophes, as typed
    };
    for (const Case& c : cases) {
        const Result r = Run(c.Arguments, Home());
        EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
        const auto gif = Decode(Home() / "Scrivolux.gif");
        ASSERT_TRUE(gif) << c.Arguments.join(' ').toStdString();
        EXPECT_EQ(gif->Width, c.Width) << c.Arguments.join(' ').toStdString();
        EXPECT_EQ(gif->Height, 18);
        fs::remove(Home() / "Scrivolux.gif");
    }
}

} // namespace
