#pragma once
// The texts the rendering benchmarks type into the box.

#include <QByteArray>
#include <QString>

// Count lines of Length characters: words of Latin text, or CJK ideographs.
inline QString Lines(int Count, int Length, bool Cjk) {
    const QString words = Cjk ? QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xAE\xE6\x96"
                                                  "\x87\xE7\xAB\xA0\xE3\x82\x92\xE6\x9B\xB8\xE3"
                                                  "\x81\x8F")
                              : QStringLiteral("Scrivolux turns plain text into a GIF image, one "
                                               "band per displayed line of the box. ");
    const QString run = words.repeated(2 + 2 * Length / static_cast<int>(words.size()));
    QString text;
    text.reserve(static_cast<qsizetype>(Count) * (Length + 1));
    for (int i = 0; i < Count; ++i) {
        text += run.mid(i % words.size(), Length) + u'\n';
    }
    text.chop(1);
    return text;
}

// Minified JSON, a megabyte unless told: long words with a few spaces in strings.
inline QString Json(qsizetype Size = 1000000) {
    QString json = QStringLiteral("[");
    for (int i = 0; json.size() < Size; ++i) {
        json += QStringLiteral("{\"id\":%1,\"name\":\"item %1\",\"tags\":[\"a\",\"b\"],\"v\":%2},")
                    .arg(i)
                    .arg(i * 0.5);
    }
    json += u']';
    return json;
}

// A megabyte of base64 without line breaks.
inline QString Base64() {
    QByteArray bytes(750000, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 7919) >> 3);
    }
    return QString::fromLatin1(bytes.toBase64());
}
