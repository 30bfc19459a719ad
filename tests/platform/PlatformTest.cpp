// The platform pieces the main window relies on: the error handler's texts, colour values and
// the window's outer-frame placement.

#include "ErrorHandler.h"
#include "Form.h"
#include "Graphics.h"
#include "Placement.h"

#include <QApplication>
#include <QPalette>
#include <QTest>
#include <array>
#include <cerrno>
#include <exception>
#include <gtest/gtest.h>
#include <stdexcept>
#include <system_error>

namespace {

TEST(ErrorHandler, ApplicationTitleRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/scrivolux", "scrivolux"},
        {"C:/Program Files/SCRIVOLUX.EXE", "Scrivolux"},
        {"./Scrivolux.tar.gz", "Scrivolux"},
        {"sCRIVOLUX", "scrivolux"},
        {"/opt/.hidden", ""},
        {"", ""},
    };
    for (const auto& [path, title] : cases) {
        EXPECT_EQ(platform::ApplicationTitle(path), QString(title)) << path;
    }
}

TEST(ErrorHandler, FullStopRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"Cannot create file /x/Scrivolux.gif", "Cannot create file /x/Scrivolux.gif."},
        {"Stream write error", "Stream write error."},
        {"Done.", "Done."},
        {"Really?", "Really?."}, // 0x3F lies above the full stop
        {"Path /", "Path /."},   // '/' is 0x2F
        {"ends in -", "ends in -"},
        {"", ""},
    };
    for (const auto& [message, shown] : cases) {
        EXPECT_EQ(platform::WithFullStop(message), QString(shown)) << message;
    }
}

// Without a screen the message goes to standard error, after the program's name, where a
// terminal would act on control characters from a stored folder text: they are printed escaped.
TEST(ErrorHandler, StandardErrorShowsControlCharactersEscaped) {
    const std::pair<const char*, const char*> cases[] = {
        {"Cannot create file /tmp/\x1b[2J\x1b]0;owned\x07/Scrivolux.gif",
         "scrivolux: Cannot create file /tmp/\\x1b[2J\\x1b]0;owned\\x07/Scrivolux.gif.\n"},
        {"two\nlines\r\tand\x7f", "scrivolux: two\\x0alines\\x0d\\x09and\\x7f.\n"},
        {"C1 \xc2\x9b"
         "31m, UTF-8 \xc3\xa9 and <b>tags</b>",
         "scrivolux: C1 \\x9b31m, UTF-8 \xc3\xa9 and <b>tags</b>.\n"},
    };
    platform::SetErrorOutput(platform::TErrorOutput::StandardError);
    for (const auto& [message, printed] : cases) {
        testing::internal::CaptureStderr();
        platform::ShowException(std::runtime_error(message));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), printed);
    }
    platform::SetErrorOutput(platform::TErrorOutput::MessageBox);
}

// What the system said of a failure rides nested below the program's message and follows it;
// the full-stop rule applies to the whole, and the message alone is what() still.
TEST(ErrorHandler, TheSystemsReasonFollowsTheMessage) {
    const auto nested = [](const auto& Reason) {
        try {
            throw Reason;
        } catch (...) {
            try {
                std::throw_with_nested(std::runtime_error("Stream write error"));
            } catch (const std::exception& e) {
                return platform::ErrorText(e);
            }
        }
        return QString();
    };
    EXPECT_EQ(nested(std::system_error(ENOSPC, std::generic_category(), "/x/Scrivolux.gif")),
              "Stream write error: /x/Scrivolux.gif: " +
                  QString::fromStdString(std::generic_category().message(ENOSPC)) + ".");
    EXPECT_EQ(nested(std::runtime_error("/x/Scrivolux.gif")),
              "Stream write error: /x/Scrivolux.gif.");
    EXPECT_EQ(platform::ErrorText(std::runtime_error("Stream write error")), "Stream write error.");
}

TEST(Graphics, ColourValues) {
    EXPECT_EQ(platform::ColorToRGB(platform::clNone), platform::clNone);
    EXPECT_EQ(platform::PackRGB(platform::clNone), 0xFFFFFFu); // no colour reads as white
    EXPECT_EQ(platform::PackRGB(0x0000FF), 0xFF0000u);         // red is the low byte
    EXPECT_EQ(platform::PackRGB(0x123456), 0x563412u);
    // The picture's system colours come from the standard light palette; widgets read the
    // desktop's.
    EXPECT_EQ(platform::ToQColor(platform::clWindowText), QColor(0, 0, 0));
    EXPECT_EQ(platform::PackRGB(platform::clWindowText), 0u);
    EXPECT_EQ(platform::ToDesktopQColor(platform::clWindowText),
              QApplication::palette().color(QPalette::Active, QPalette::Text));
    EXPECT_EQ(platform::ToDesktopQColor(0x0000FF), QColor(255, 0, 0));
}

// Figures of known pairs; a colour made readable keeps its hue and goes no further than needed.
TEST(Graphics, ContrastAndReadableInk) {
    const struct {
        QColor A, B;
        double Ratio;
    } pairs[] = {
        {Qt::black, Qt::white, 21.0},
        {QColor(0x80, 0x80, 0x80), QColor(0x80, 0x80, 0x80), 1.0},
        {QColor(0, 0, 255), QColor(0x32, 0x32, 0x32), 1.49},
        {QColor(0, 0, 0), QColor(0x24, 0x24, 0x24), 1.36},
        {QColor(0, 0, 255), QColor(0xEF, 0xEF, 0xEF), 7.47},
    };
    for (const auto& p : pairs) {
        EXPECT_NEAR(platform::ContrastRatio(p.A, p.B), p.Ratio, 0.01) << p.A.name().toStdString();
        EXPECT_NEAR(platform::ContrastRatio(p.B, p.A), p.Ratio, 0.01);
    }
    const QColor blue(0, 0, 255);
    EXPECT_EQ(platform::ReadableOn(blue, QColor(0xEF, 0xEF, 0xEF), 4.5), blue);
    for (const QColor background : {QColor(0x32, 0x32, 0x32), QColor(0x24, 0x24, 0x24)}) {
        const QColor lighter = platform::ReadableOn(blue, background, 4.5);
        EXPECT_GE(platform::ContrastRatio(lighter, background), 4.5);
        EXPECT_LT(platform::ContrastRatio(lighter, background), 4.6);
        EXPECT_EQ(lighter.hue(), blue.hue());
    }
    // On a light background a light ink is darkened instead.
    const QColor yellow = platform::ReadableOn(QColor(255, 255, 0), Qt::white, 3);
    EXPECT_GE(platform::ContrastRatio(yellow, Qt::white), 3);
    EXPECT_EQ(yellow.hue(), 60);
}

TEST(Graphics, FontHeightAndSize) {
    QFont font = platform::DefaultFont();
    EXPECT_EQ(font.family(), "MS Sans Serif");
    EXPECT_EQ(platform::FontHeight(font), -11);
    EXPECT_EQ(platform::FontSize(font), 8);
    platform::SetFontHeight(font, -32);
    EXPECT_EQ(platform::FontSize(font), 24);
    font.setPointSize(12); // a font sized in points reads as pixels at 96 per inch
    EXPECT_EQ(platform::FontHeight(font), -16);
}

using scxtest::Bounds;
using scxtest::BoundsOf;
using scxtest::Place;

bool Settles(const platform::TForm& Form, const Bounds& Expected) {
    return QTest::qWaitFor([&] { return BoundsOf(Form) == Expected; }, 2000);
}

TEST(Form, OuterBoundsAskedForHoldBeforeAndAfterTheFirstShowing) {
    // The window has no frame before it is first shown, and the offscreen platform gives it one
    // as it shows it; it also pushes a client area past the screen's edge back onto the screen.
    const Bounds cases[] = {{200, 136, 696, 411}, {-40, -20, 500, 300}, {0, 0, 320, 200}};
    for (const Bounds& b : cases) {
        SCOPED_TRACE(::testing::PrintToString(b));
        platform::TForm form;
        Place(form, b);
        EXPECT_EQ(BoundsOf(form), b);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_TRUE(Settles(form, b)) << ::testing::PrintToString(BoundsOf(form));
        EXPECT_LT(form.width(), b[2]) << "the frame is known once shown";

        // On screen, each setting changes only its own value.
        const Bounds moved = {b[0] - 10, b[1] - 10, b[2] + 10, b[3] + 10};
        Place(form, moved);
        EXPECT_TRUE(Settles(form, moved)) << ::testing::PrintToString(BoundsOf(form));
    }
}

TEST(Form, AFormShownMaximizedReturnsToTheBoundsAskedFor) {
    platform::TForm form;
    Place(form, {200, 136, 696, 411});
    form.SetWindowState(platform::TWindowState::wsMaximized);
    EXPECT_EQ(BoundsOf(form), (Bounds{200, 136, 696, 411}));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.isMaximized());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Width() > 696; }));
    form.SetWindowState(platform::TWindowState::wsNormal);
    EXPECT_TRUE(Settles(form, {200, 136, 696, 411})) << ::testing::PrintToString(BoundsOf(form));
}

// Two screens side by side (the run platform.two_screens gives the offscreen platform a
// 1024 x 768 screen at 0,0 and an 800 x 600 one at 1024,0): a window is fitted to the screen it
// covers most, or the nearest where it covers none, never to the first one alone.
TEST(TwoScreens, FitToScreenUsesTheScreenTheWindowCoversMost) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "runs as platform.two_screens";
    const struct {
        const char* Label;
        Bounds Asked;
        Bounds Fitted;
    } cases[] = {
        {"within the right screen", {1100, 50, 500, 400}, {1100, 50, 500, 400}},
        {"across both, mostly left", {500, 100, 1000, 500}, {500, 100, 1000, 500}},
        {"too large for the right screen it mostly covers",
         {1000, 0, 900, 700},
         {1000, 0, 800, 600}},
        {"beyond the right screen", {3000, 100, 400, 300}, {1424, 100, 400, 300}},
        {"mostly beyond the right screen", {1700, 50, 400, 300}, {1424, 50, 400, 300}},
        {"just below the right screen", {1700, 700, 100, 100}, {1700, 500, 100, 100}},
        {"below both, nearer the left one", {1200, 900, 400, 300}, {624, 468, 400, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        platform::TForm form;
        Place(form, c.Asked);
        form.FitToScreen();
        EXPECT_EQ(BoundsOf(form), c.Fitted);
    }
}

} // namespace
