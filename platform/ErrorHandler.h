#pragma once
// The application's default error handler: every error a handler raises ends here, so none
// crosses Qt's event loop. It shows a critical message box captioned with the application
// title, or, on a platform without a screen, writes the message to standard error.

#include <QString>
#include <exception>
#include <string>
#include <string_view>

namespace platform {

// The program file's name without its folder, cut at its first '.', its first character kept
// and the rest in lower case: "/usr/bin/Scrivolux.exe" gives "Scrivolux".
[[nodiscard]] QString ApplicationTitle(std::string_view ProgramPath);

// The message with a full stop appended when its last character's code lies above '.'.
[[nodiscard]] QString WithFullStop(const QString& Message);

// The text with every control character written as \xHH (\x1b for an escape), so that a message
// printed on a terminal shows what it holds and can't drive the terminal.
[[nodiscard]] QString EscapeControls(const QString& Text);

// The caption of the message boxes; until the program names itself, the application's name.
void SetApplicationTitle(const QString& Title);

enum class TErrorOutput { MessageBox, StandardError };

// Chosen once at start-up: nobody could answer a message box on an invisible screen.
void SetErrorOutput(TErrorOutput Output);
[[nodiscard]] TErrorOutput ErrorOutput();

// The exception nested in E (std::throw_with_nested), which lives as long as E; null when none
// is.
[[nodiscard]] const std::exception* Nested(const std::exception& E);

// The text the user is shown of an error: the program's message in the user's language, then what
// the system said of it where the error carries that nested (std::throw_with_nested), each
// level after the one it explains, then the full-stop rule.
[[nodiscard]] QString ErrorText(const std::exception& E);

// Writes the error's text on standard error as the default handler does there, whatever the
// error output, and does not count it: for what the program says but goes on despite.
void WarnOnStandardError(const std::exception& E);

// Shows the error as the default handler does and counts it. On standard error the line begins
// with "scrivolux: ", so that a script's log says which program failed.
void ShowException(const std::exception& E);

// Errors shown so far, so that a test or a session of its own can tell whether any was.
[[nodiscard]] int ShownErrorCount();

// Runs Action and routes any exception to the default handler.
template <class F> void HandleErrors(F&& Action) noexcept {
    try {
        Action();
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException(std::runtime_error("Unknown error"));
    }
}

} // namespace platform
