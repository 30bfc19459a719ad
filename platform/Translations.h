#pragma once
// The user's language. The program's translations and Qt's own (standard buttons, the text box's
// menu) come from the locale's messages setting; in the C and POSIX locales, and in any language
// the program does not ship, every text stays the English it is written in.

#include <QString>
#include <QTranslator>

namespace platform {

// share/scrivolux/translations beside the folder that holds the program: the same place for an
// installation under any prefix and for the build tree.
[[nodiscard]] QString TranslationsFolder();

// Loaded before the application object exists, so that a start which makes none can still speak
// the user's language; installed into it once it does.
class TTranslations {
public:
    explicit TTranslations(const QString& Folder = TranslationsFolder());
    TTranslations(const TTranslations&) = delete;
    TTranslations& operator=(const TTranslations&) = delete;

    // The language of the program's texts ("de", "fr"); empty for English.
    [[nodiscard]] QString Language() const;
    void Install();
    // Text of Context in the user's language, also before Install.
    [[nodiscard]] QString Translate(const char* Context, const char* Text) const;

private:
    QTranslator Program_;
    QTranslator Qt_;
    bool Installed_ = false;
};

// An error message in the user's language. The messages are built in English where they arise
// (the encoder knows no Qt); one the program does not know is shown as it is.
[[nodiscard]] QString TranslatedMessage(const QString& Message);

} // namespace platform
