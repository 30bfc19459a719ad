#include "ErrorHandler.h"

#include "Translations.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>

namespace platform {

namespace {

// The application object's handler settings; like the application itself, one a process.
struct HandlerState {
    TErrorOutput Output = TErrorOutput::MessageBox;
    int Shown = 0;
    QString Title;
};

HandlerState& State() {
    static HandlerState state;
    return state;
}

} // namespace

QString EscapeControls(const QString& Text) {
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text) {
        if (c.category() != QChar::Other_Control) {
            out += c;
            continue;
        }
        out += QStringLiteral("\\x%1").arg(static_cast<unsigned>(c.unicode()), 2, 16,
                                           QLatin1Char('0'));
    }
    return out;
}

QString ApplicationTitle(std::string_view ProgramPath) {
    const auto slash = ProgramPath.find_last_of('/');
    std::string_view name =
        slash == std::string_view::npos ? ProgramPath : ProgramPath.substr(slash + 1);
    // Without a '.' find gives npos and the whole name stays; a name that starts with '.' becomes
    // empty.
    name = name.substr(0, name.find('.'));
    const QString title = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (title.isEmpty()) {
        return title;
    }
    return title.left(1) + title.mid(1).toLower();
}

QString WithFullStop(const QString& Message) {
    // A final '.' or '!' has a code no higher than '.', so nothing is added.
    if (!Message.isEmpty() && Message.back().unicode() > u'.') {
        return Message + u'.';
    }
    return Message;
}

void SetApplicationTitle(const QString& Title) {
    State().Title = Title;
}

void SetErrorOutput(TErrorOutput Output) {
    State().Output = Output;
}

TErrorOutput ErrorOutput() {
    return State().Output;
}

int ShownErrorCount() {
    return State().Shown;
}

const std::exception* Nested(const std::exception& E) {
    try {
        std::rethrow_if_nested(E);
    } catch (const std::exception& inner) {
        return &inner;
    } catch (...) {
    }
    return nullptr;
}

QString ErrorText(const std::exception& E) {
    // What the library says of exhausted memory ("std::bad_alloc") means nothing to a user.
    const char* what =
        dynamic_cast<const std::bad_alloc*>(&E) != nullptr ? "Out of memory" : E.what();
    QString text = TranslatedMessage(QString::fromUtf8(what));
    // Each reason after what it explains; one of the program's own is translated as well. A
    // level that only gives the same message another type adds nothing.
    const std::exception* above = &E;
    for (const std::exception* reason = Nested(E); reason != nullptr; reason = Nested(*reason)) {
        if (std::string_view(reason->what()) != above->what()) {
            text +=
                QStringLiteral(": ") + TranslatedMessage(QString::fromLocal8Bit(reason->what()));
        }
        above = reason;
    }
    return WithFullStop(text);
}

void WarnOnStandardError(const std::exception& E) {
    std::fprintf(stderr, "scrivolux: %s\n", EscapeControls(ErrorText(E)).toLocal8Bit().constData());
    std::fflush(stderr);
}

void ShowException(const std::exception& E) {
    ++State().Shown;
    if (State().Output == TErrorOutput::StandardError) {
        WarnOnStandardError(E);
        return;
    }
    const QString text = ErrorText(E);
    const QString caption =
        State().Title.isEmpty() ? QCoreApplication::applicationName() : State().Title;
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    // Messages hold outside text, such as a folder name: shown as written, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace platform
