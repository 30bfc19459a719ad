#include "ErrorHandler.h"

#include "Translations.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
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
    name = name.substr(0, name.find('.'));
    const QString title = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (title.isEmpty()) {
        return title;
    }
    return title.left(1) + title.mid(1).toLower();
}

QString WithFullStop(const QString& Message) {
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

void ShowException(const std::exception& E) {
    ++State().Shown;
    // What the library says of exhausted memory ("std::bad_alloc") means nothing to a user.
    const char* what =
        dynamic_cast<const std::bad_alloc*>(&E) != nullptr ? "Out of memory" : E.what();
    const QString text = WithFullStop(TranslatedMessage(QString::fromUtf8(what)));
    if (State().Output == TErrorOutput::StandardError) {
        std::fprintf(stderr, "%s\n", EscapeControls(text).toLocal8Bit().constData());
        std::fflush(stderr);
        return;
    }
    const QString caption =
        State().Title.isEmpty() ? QCoreApplication::applicationName() : State().Title;
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    // Messages hold outside text, such as a folder name: shown as written, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace platform
