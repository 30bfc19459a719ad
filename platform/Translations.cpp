#include "Translations.h"

#include "GIFFilter.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <filesystem>
#include <system_error>
#include <vector>

namespace platform {

namespace {

// The messages' locale as gettext reads it: LC_ALL, then LC_MESSAGES, then LANG. C and POSIX
// mean the program's own English, whatever LANGUAGE lists.
bool Untranslated() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty()) {
            return value == "C" || value == "POSIX" || value.startsWith("C.");
        }
    }
    return true;
}

// The error messages, as their places build them, with %1 and %2 for what they insert. The
// translation tools read only literals, so the writer's size limit is spelled out in its message.
static_assert(gif::MaxSide == 65535);
constexpr const char* MessageContext = "Errors";
constexpr const char* Messages[] = {
    QT_TRANSLATE_NOOP("Errors", "Cannot create file %1"),
    QT_TRANSLATE_NOOP("Errors", "Stream write error"),
    QT_TRANSLATE_NOOP("Errors",
                      "Image too large for a GIF file (%1 x %2 pixels; at most 65535 x 65535)"),
    QT_TRANSLATE_NOOP("Errors", "Out of system resources"),
    QT_TRANSLATE_NOOP("Errors", "Out of memory"),
    QT_TRANSLATE_NOOP("Errors", "Unable to write to %1"),
    QT_TRANSLATE_NOOP("Errors", "Failed to set data for '%1'"),
    QT_TRANSLATE_NOOP("Errors", "Failed to get data for '%1' in the settings store %2"),
    QT_TRANSLATE_NOOP("Errors", "Failed to get data for '%1'"),
    // The key store's own, naming its file and why it cannot be used; before the shorter one
    // that a value's type error would otherwise match.
    QT_TRANSLATE_NOOP("Errors", "Invalid data type for '%1' in the settings store %2"),
    QT_TRANSLATE_NOOP(
        "Errors", "Cannot use the settings store %1: it is not a settings store of this program"),
    QT_TRANSLATE_NOOP("Errors", "Cannot use the settings store %1: it holds tables, views or "
                                "triggers that are not the program's"),
    QT_TRANSLATE_NOOP("Errors", "Cannot use the settings store %1: it is not a regular file"),
    QT_TRANSLATE_NOOP("Errors", "Cannot use the settings store %1: it is truncated or damaged"),
    QT_TRANSLATE_NOOP("Errors", "Cannot use the settings store %1: it is damaged"),
    QT_TRANSLATE_NOOP("Errors",
                      "Cannot use the settings store %1: it is a link that leads nowhere"),
    QT_TRANSLATE_NOOP("Errors", "Cannot use the settings store %1: another program kept it locked "
                                "for longer than the wait"),
    QT_TRANSLATE_NOOP("Errors", "Cannot use the settings store %1: it belongs to another user"),
    QT_TRANSLATE_NOOP("Errors",
                      "Cannot use the settings store %1: it is a link that another user made"),
    QT_TRANSLATE_NOOP("Errors",
                      "Cannot use the settings store %1: the folder %2 belongs to another user"),
    QT_TRANSLATE_NOOP(
        "Errors",
        "Cannot use the settings store %1: the folder %2 is a link that another user made"),
    QT_TRANSLATE_NOOP("Errors",
                      "Cannot use the settings store %1: the home folder %2 does not exist"),
    // Last of the store's: the system's or SQLite's reason, which follows it, is not the
    // program's text.
    QT_TRANSLATE_NOOP("Errors", "Cannot use the settings store %1"),
    QT_TRANSLATE_NOOP("Errors", "Cannot read the settings file %1"),
    QT_TRANSLATE_NOOP("Errors", "The home folder %1 does not exist"),
    QT_TRANSLATE_NOOP("Errors", "Invalid data type for '%1'"),
    QT_TRANSLATE_NOOP("Errors", "Invalid property value for %1"),
    QT_TRANSLATE_NOOP("Errors", "Property %1 does not exist"),
    QT_TRANSLATE_NOOP("Errors", "Invalid class typecast"),
    QT_TRANSLATE_NOOP("Errors", "Unknown error"),
};

struct MessagePattern {
    const char* Source;
    QRegularExpression Match;
};

// Each message as a pattern that takes back what was inserted. An inserted file name may hold
// anything, line breaks included; only the last insertion is greedy.
const std::vector<MessagePattern>& Patterns() {
    static const std::vector<MessagePattern> patterns = [] {
        std::vector<MessagePattern> out;
        for (const char* source : Messages) {
            // The literal pieces escaped, each %n taken back by a group.
            const QString text = QString::fromUtf8(source);
            const bool two = text.contains(QStringLiteral("%2"));
            QString pattern;
            qsizetype from = 0;
            for (qsizetype at = text.indexOf(u'%'); at >= 0 && at + 1 < text.size();
                 at = text.indexOf(u'%', from)) {
                pattern += QRegularExpression::escape(text.mid(from, at - from));
                pattern +=
                    two && text[at + 1] == u'1' ? QStringLiteral("(.*?)") : QStringLiteral("(.*)");
                from = at + 2;
            }
            pattern += QRegularExpression::escape(text.mid(from));
            out.push_back(
                {source, QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                            QRegularExpression::DotMatchesEverythingOption)});
        }
        return out;
    }();
    return patterns;
}

} // namespace

QString TranslationsFolder() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    const QString bin = QString::fromStdString(program.parent_path().string());
    return QDir::cleanPath(bin + QStringLiteral("/../share/scrivolux/translations"));
}

TTranslations::TTranslations(const QString& Folder) {
    if (Untranslated() || Folder.isEmpty()) {
        return;
    }
    // The user's languages, best first. English is the program's own: a language listed after
    // it is not wanted.
    bool loaded = false;
    for (const QString& language : QLocale::system().uiLanguages()) {
        if (QLocale(language).language() == QLocale::English) {
            return;
        }
        if (Program_.load(QLocale(language), QStringLiteral("scrivolux"), QStringLiteral("_"),
                          Folder)) {
            loaded = true;
            break;
        }
    }
    if (!loaded) {
        return;
    }
    // Qt's texts in the program's language, never in another one: a dialog mixes no languages.
    (void)Qt_.load(QStringLiteral("qtbase_") + Program_.language(),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString TTranslations::Language() const {
    return Program_.language();
}

void TTranslations::Install() {
    if (Program_.isEmpty() || Installed_) {
        return;
    }
    if (!Qt_.isEmpty()) {
        QCoreApplication::installTranslator(&Qt_);
    }
    QCoreApplication::installTranslator(&Program_);
    Installed_ = true;
}

QString TTranslations::Translate(const char* Context, const char* Text) const {
    const QString translated = Program_.translate(Context, Text);
    return translated.isEmpty() ? QString::fromUtf8(Text) : translated;
}

QString TranslatedMessage(const QString& Message) {
    for (const MessagePattern& p : Patterns()) {
        const QRegularExpressionMatch m = p.Match.match(Message);
        if (!m.hasMatch()) {
            continue;
        }
        const QString translated = QCoreApplication::translate(MessageContext, p.Source);
        // Untranslated, the message stays the very text it was.
        if (translated == QString::fromUtf8(p.Source)) {
            return Message;
        }
        switch (m.lastCapturedIndex()) {
        case 0:
            return translated;
        case 1:
            return translated.arg(m.captured(1));
        default:
            return translated.arg(m.captured(1), m.captured(2));
        }
    }
    return Message;
}

} // namespace platform
