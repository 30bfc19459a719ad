#include "WebLink.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <utility>

namespace platform {

namespace {

// A desktop entry is a few kilobytes; anything far larger is not one.
constexpr qint64 MaxDesktopEntrySize = 1 << 20;
// How long a query that was killed is given to end.
constexpr int XdgSettingsTimeoutMs = static_cast<int>(DefaultDesktopWait.count());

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
    // $BROWSER: commands separated by colons, tried in turn.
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

} // namespace

std::optional<QStringList> SplitCommandWords(QStringView Command) {
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < Command.size(); ++i) {
        const QChar c = Command[i];
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord) {
                words.append(std::exchange(word, {}));
            }
            inWord = false;
            continue;
        }
        if (c == u'\\' && i + 1 < Command.size() && Command[i + 1] == u'\n') {
            ++i; // a continued line
            continue;
        }
        inWord = true;
        if (c == u'\'') {
            const qsizetype end = Command.indexOf(u'\'', i + 1);
            if (end < 0) {
                return std::nullopt;
            }
            word += Command.sliced(i + 1, end - i - 1);
            i = end;
        } else if (c == u'"') {
            for (++i;; ++i) {
                if (i == Command.size()) {
                    return std::nullopt;
                }
                const QChar q = Command[i];
                if (q == u'"') {
                    break;
                }
                if (q == u'\\' && i + 1 < Command.size() &&
                    QStringView(u"\"\\$`\n").contains(Command[i + 1])) {
                    if (Command[++i] != u'\n') {
                        word += Command[i];
                    }
                } else {
                    word += q;
                }
            }
        } else if (c == u'\\') {
            if (++i == Command.size()) {
                return std::nullopt;
            }
            word += Command[i];
        } else {
            word += c;
        }
    }
    if (inWord) {
        words.append(word);
    }
    return words;
}

bool StartWebBrowser(const QString& Address, std::chrono::milliseconds DesktopWait) {
    if (StartFromBrowserVariable(Address)) {
        return true;
    }
    QProcess query;
    if (StartXdgSettingsQuery(query)) {
        if (query.waitForFinished(static_cast<int>(DesktopWait.count()))) {
            if (const auto words = DefaultBrowserCommand(query, Address);
                words && StartDetached(*words)) {
                return true;
            }
        } else {
            query.kill();
            query.waitForFinished(XdgSettingsTimeoutMs);
        }
    }
    return StartLastResort(Address);
}

void StartWebBrowserAsync(const QString& Address, QObject* Context,
                          std::function<void(bool Started)> Done,
                          std::chrono::milliseconds DesktopWait) {
    const auto finish = [Context, Done](bool Started) {
        QMetaObject::invokeMethod(
            Context, [Done, Started] { Done(Started); }, Qt::QueuedConnection);
    };
    if (StartFromBrowserVariable(Address)) {
        return finish(true);
    }
    // Asking the desktop runs a shell script that may take its time or hang: its answer is
    // taken as it comes, and the caller's window goes on meanwhile. The query lives with
    // Context, so a closed window ends it.
    auto* query = new QProcess(Context);
    const auto answered = [query, Address, finish](bool Finished) {
        if (query->property("answered").toBool()) {
            return;
        }
        query->setProperty("answered", true);
        query->deleteLater();
        if (Finished) {
            if (const auto words = DefaultBrowserCommand(*query, Address);
                words && StartDetached(*words)) {
                return finish(true);
            }
        } else {
            query->kill();
            query->waitForFinished(XdgSettingsTimeoutMs);
        }
        finish(StartLastResort(Address));
    };
    QObject::connect(Context, &QObject::destroyed, query, [query] {
        // Killed, the query finishes; that end is no answer to act on.
        query->setProperty("answered", true);
        query->kill();
        query->waitForFinished(XdgSettingsTimeoutMs);
    });
    QObject::connect(query, &QProcess::finished, query, [answered] { answered(true); });
    QObject::connect(query, &QProcess::errorOccurred, query, [answered](QProcess::ProcessError E) {
        if (E == QProcess::FailedToStart) {
            answered(false);
        }
    });
    auto* timeout = new QTimer(query);
    timeout->setSingleShot(true);
    QObject::connect(timeout, &QTimer::timeout, query, [answered] { answered(false); });
    if (!StartXdgSettingsQuery(*query)) {
        answered(false);
        return;
    }
    timeout->start(DesktopWait);
}

namespace {

constexpr char LinkAddress[] = "scxLinkAddress";

class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(QLabel* Label) : QAccessibleWidget(Label, QAccessible::Link) {}

    QString text(QAccessible::Text Kind) const override {
        const auto* label = static_cast<const QLabel*>(widget());
        switch (Kind) {
        case QAccessible::Name:
            return label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
        case QAccessible::Description:
            return label->property(LinkAddress).toString();
        default:
            return QAccessibleWidget::text(Kind);
        }
    }
    QStringList actionNames() const override {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& Action) override {
        if (Action != pressAction()) {
            QAccessibleWidget::doAction(Action);
            return;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(widget(), &press);
    }
};

QAccessibleInterface* LinkFactory(const QString& ClassName, QObject* Object) {
    auto* label = qobject_cast<QLabel*>(Object);
    if (ClassName != u"QLabel" || !label || !label->property(LinkAddress).isValid()) {
        return nullptr;
    }
    return new LinkAccessible(label);
}

} // namespace

void AnnounceAsLink(QLabel* Label, const QString& Address) {
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(LinkFactory);
        return true;
    }();
    Label->setProperty(LinkAddress, Address);
    // Setting the text made Qt describe the label already; the next look goes to the factory.
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(Label);
        existing && existing->role() != QAccessible::Link) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    }
}

TWebLink::TWebLink(QObject* parent) : QObject(parent) {}

bool TWebLink::OpenUrl() const {
    return platform::StartWebBrowser(Url_, DesktopWait_);
}

bool TWebLink::SendEMail() const {
    return platform::StartWebBrowser(MailAddress(), DesktopWait_);
}

void TWebLink::OpenUrlAsync(TStartDone Done) {
    platform::StartWebBrowserAsync(Url_, this, std::move(Done), DesktopWait_);
}

void TWebLink::SendEMailAsync(TStartDone Done) {
    platform::StartWebBrowserAsync(MailAddress(), this, std::move(Done), DesktopWait_);
}

QString TWebLink::MailAddress() const {
    return QStringLiteral("mailto:") + EMail_ + QStringLiteral("?subject=") + EMailSubject_;
}

} // namespace platform
