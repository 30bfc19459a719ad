// The program body: the application object, the main window (whose creation runs
// command-line mode), the About dialog, the message loop.

#include "About.h"
#include "ErrorHandler.h"
#include "ImageView.h"
#include "main.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool HasEnv(const char* Name) {
    const char* value = std::getenv(Name);
    return value != nullptr && *value != '\0';
}

} // namespace

int main(int argc, char** argv) {
    // The arguments as the shell split them, copied before Qt could see any: every one is
    // text to render, even one that looks like an option of Qt's (-style, -reverse).
    // An empty argument gives nothing, as an empty quoted string did.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '\0')
            arguments << QString::fromLocal8Bit(argv[i]);
    const std::string programPath = argc > 0 ? argv[0] : "scrivolux";

    // Without a display the window is drawn off screen, so a script can render from a
    // console or a service.
    if (!HasEnv("DISPLAY") && !HasEnv("WAYLAND_DISPLAY") && !HasEnv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    platform::KeepPictureMemory();

    // Qt gets the program's name only, so it takes none of the arguments for options.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(platform::ApplicationTitle(programPath));
    // Wayland compositors find the window's icon and name through its desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(SCX_APP_ID));

    const QString platformName = QGuiApplication::platformName();
    const bool headless = platformName == u"offscreen" || platformName == u"minimal";
    if (headless && arguments.isEmpty()) {
        std::fputs("scrivolux: the window needs a display (DISPLAY or WAYLAND_DISPLAY); "
                   "give text as arguments to render it without one (command-line mode)\n",
                   stderr);
        return 2;
    }
    // Nobody could answer a message box on an invisible screen.
    if (headless)
        platform::SetErrorOutput(platform::TErrorOutput::StandardError);

    TMainForm MainForm(arguments);
    TAboutBox AboutBox;
    MainForm.SetAboutBox(&AboutBox);
    // In command-line mode a failed save leaves the window open; off screen nobody could
    // close it, so the failure ends the program. A stored setting that could not be read is
    // reported but fails nothing: the picture is saved all the same.
    if (headless && !MainForm.EndRequested())
        return 1;

    // Off screen there is nothing to show; the loop only takes the end request.
    if (!headless)
        MainForm.show();
    app.exec();
    return 0;
}
