#include "ShellWords.h"

#include <QString>
#include <utility>

namespace platform {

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

} // namespace platform
