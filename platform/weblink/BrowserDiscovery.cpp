#include "BrowserDiscovery.h"

#include "ShellWords.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringView>

namespace platform {

namespace {

// A desktop entry is a few kilobytes; anything far larger is not one.
constexpr qint64 MaxDesktopEntrySize = 1 << 20;

// One $BROWSER command: "%s" stands for the address and "%%" for a percent sign; without a
// "%s" the address is appended.
std::optional<QStringList> BrowserVariableCommand(QStringView Command, const QString& Address) {
    auto words = SplitCommandWords(Command);
    if (!words || words->isEmpty()) {
        return std::nullopt;
    }
    bool placed = false;
    for (QString& word : *words) {
        QString out;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] == u'%' && i + 1 < word.size() && word[i + 1] == u's') {
                out += Address;
                placed = true;
                ++i;
            } else if (word[i] == u'%' && i + 1 < word.size() && word[i + 1] == u'%') {
                out += u'%';
                ++i;
            } else {
                out += word[i];
            }
        }
        word = out;
    }
    if (!placed) {
        words->append(Address);
    }
    return words;
}

// The general escapes of a desktop entry's string values; the Exec line's own quoting (a
// backslash before " ` $ \ inside double quotes) is left for the word splitter.
QString UnescapeDesktopValue(QStringView Value) {
    QString out;
    for (qsizetype i = 0; i < Value.size(); ++i) {
        if (Value[i] != u'\\' || i + 1 == Value.size()) {
            out += Value[i];
            continue;
        }
        switch (Value[i + 1].unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        default:
            out += Value[i];
            out += Value[i + 1];
            break;
        }
        ++i;
    }
    return out;
}

// The Exec line of a desktop entry made into a command: %u, %U, %f and %F take the address,
// "%%" is a percent sign, every other field code is dropped (and with it a word that held
// nothing else). Without a field code for it the address is appended.
std::optional<QStringList> DesktopExecCommand(QStringView Exec, const QString& Address) {
    auto words = SplitCommandWords(UnescapeDesktopValue(Exec));
    if (!words || words->isEmpty()) {
        return std::nullopt;
    }
    QStringList command;
    bool placed = false;
    for (const QString& word : *words) {
        QString out;
        bool dropped = false;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != u'%' || i + 1 == word.size()) {
                out += word[i];
                continue;
            }
            const QChar code = word[++i];
            if (code == u'%') {
                out += u'%';
            } else if (code == u'u' || code == u'U' || code == u'f' || code == u'F') {
                out += Address;
                placed = true;
            } else {
                dropped = true;
            }
        }
        if (!(dropped && out.isEmpty())) {
            command.append(out);
        }
    }
    if (command.isEmpty()) {
        return std::nullopt;
    }
    if (!placed) {
        command.append(Address);
    }
    return command;
}

// The Exec value of the [Desktop Entry] group of the file at Path.
std::optional<QString> ReadDesktopExec(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(file.read(MaxDesktopEntrySize));
    bool inEntry = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        if (!inEntry || line.startsWith(u'#')) {
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.first(eq).trimmed() == u"Exec") {
            return line.sliced(eq + 1).trimmed().toString();
        }
    }
    return std::nullopt;
}

} // namespace

// Start Words[0] with the rest as its arguments, detached, without a shell. A bare program name
// is looked up on PATH first so that a missing program is a failed start, not a guess.
bool StartDetached(const QStringList& Words) {
    if (Words.isEmpty() || Words.front().isEmpty()) {
        return false;
    }
    QString program = Words.front();
    if (!program.contains(u'/')) {
        program = QStandardPaths::findExecutable(program);
        if (program.isEmpty()) {
            return false;
        }
    }
    return QProcess::startDetached(program, Words.mid(1));
}

// The command of the desktop's default web browser from the answer of a finished
// "xdg-settings get default-web-browser", which names its desktop entry.
std::optional<QStringList> DefaultBrowserCommand(QProcess& Query, const QString& Address) {
    if (Query.exitStatus() != QProcess::NormalExit || Query.exitCode() != 0) {
        return std::nullopt;
    }
    const QString id = QString::fromUtf8(Query.readAllStandardOutput()).trimmed();
    // The answer names a file in the applications folders, nothing more.
    if (!id.endsWith(QStringLiteral(".desktop")) || id.startsWith(u'.') || id.contains(u'/')) {
        return std::nullopt;
    }
    const QStringList folders =
        QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(id);
        if (!QFile::exists(path)) {
            continue;
        }
        if (const auto exec = ReadDesktopExec(path)) {
            return DesktopExecCommand(*exec, Address);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Starts xdg-settings asking for the default web browser; false when there is none to ask.
bool StartXdgSettingsQuery(QProcess& Query) {
    const QString xdgSettings = QStandardPaths::findExecutable(QStringLiteral("xdg-settings"));
    if (xdgSettings.isEmpty()) {
        return false;
    }
    Query.setStandardInputFile(QProcess::nullDevice());
    Query.setStandardErrorFile(QProcess::nullDevice());
    Query.start(xdgSettings, {QStringLiteral("get"), QStringLiteral("default-web-browser")});
    return true;
}

bool StartFromBrowserVariable(const QString& Address) {
    const QString variable = qEnvironmentVariable("BROWSER");
    for (QStringView command : QStringView(variable).split(u':', Qt::SkipEmptyParts)) {
        if (const auto words = BrowserVariableCommand(command, Address);
            words && StartDetached(*words)) {
            return true;
        }
    }
    return false;
}

bool StartLastResort(const QString& Address) {
    return StartDetached({QStringLiteral("x-www-browser"), Address});
}

} // namespace platform
