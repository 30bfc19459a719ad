// Error messages in the user's language: each known message is matched where it was built in
// English and shown translated with what it inserted kept as it was; anything else, and every
// message without a translator, stays the very text it was.

#include "Translations.h"

#include "ErrorHandler.h"
#include "Exceptions.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QTranslator>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

struct MessageCase {
    const char* Message;
    const char* German;
    const char* French;
};

// What a file name or a value name holds is anyone's: a line break, a "%1" of its own.
const MessageCase Cases[] = {
    {"Cannot create file /tmp/a %1 b\nc/Scrivolux.gif",
     "Die Datei /tmp/a %1 b\nc/Scrivolux.gif kann nicht angelegt werden",
     "Impossible de créer le fichier /tmp/a %1 b\nc/Scrivolux.gif"},
    {"Image too large for a GIF file (70000 x 18 pixels; at most 65535 x 65535)",
     "Bild zu groß für eine GIF-Datei (70000 x 18 Pixel; höchstens 65535 x 65535)",
     "Image trop grande pour un fichier GIF (70000 x 18 pixels ; au plus 65535 x 65535)"},
    {"Invalid data type for 'State'", "Ungültiger Datentyp für „State“",
     "Type de données non valide pour « State »"},
    // A value's type error in a named store is not mistaken for the plain one.
    {"Invalid data type for 'DirEdit' in the settings store /h/'x'/registry.db",
     "Ungültiger Datentyp für „DirEdit“ im Einstellungsspeicher /h/'x'/registry.db",
     "Type de données non valide pour « DirEdit » dans le fichier de réglages /h/'x'/registry.db"},
    {"Cannot use the settings store /h/a: b/registry.db: it is damaged",
     "Der Einstellungsspeicher /h/a: b/registry.db kann nicht verwendet werden: Er ist beschädigt",
     "Impossible d’utiliser le fichier de réglages /h/a: b/registry.db : il est endommagé"},
    // The store's own reasons, and the bare message that a system's reason follows; a folder's
    // name is taken back up to the reason.
    {"Cannot use the settings store /h/c: d/registry.db: the folder /h/c: d belongs to another "
     "user",
     "Der Einstellungsspeicher /h/c: d/registry.db kann nicht verwendet werden: Der Ordner /h/c: d "
     "gehört einem anderen Benutzer",
     "Impossible d’utiliser le fichier de réglages /h/c: d/registry.db : le dossier /h/c: d "
     "appartient à un autre utilisateur"},
    {"Cannot use the settings store /h/r.db: it is a link that another user made",
     "Der Einstellungsspeicher /h/r.db kann nicht verwendet werden: Er ist ein Verweis, den ein "
     "anderer Benutzer angelegt hat",
     "Impossible d’utiliser le fichier de réglages /h/r.db : c’est un lien créé par un autre "
     "utilisateur"},
    {"Cannot use the settings store /h/a: b/registry.db",
     "Der Einstellungsspeicher /h/a: b/registry.db kann nicht verwendet werden",
     "Impossible d’utiliser le fichier de réglages /h/a: b/registry.db"},
    {"Failed to get data for 'Width' in the settings store /h/r.db",
     "Die Daten für „Width“ im Einstellungsspeicher /h/r.db konnten nicht gelesen werden",
     "Impossible de lire les données de « Width » dans le fichier de réglages /h/r.db"},
    {"The home folder /h/ty po does not exist", "Der persönliche Ordner /h/ty po existiert nicht",
     "Le dossier personnel /h/ty po n’existe pas"},
    {"Failed to set data for 'it's'", "Die Daten für „it's“ konnten nicht geschrieben werden",
     "Impossible d’écrire les données de « it's »"},
    {"Stream write error", "Fehler beim Schreiben des Datenstroms", "Erreur d’écriture du flux"},
    {"Unable to write to My.ini", "In My.ini kann nicht geschrieben werden",
     "Impossible d’écrire dans My.ini"},
    // Not the program's: shown as it is.
    {"Cannot create file", "Cannot create file", "Cannot create file"},
    {"Stream write error!", "Stream write error!", "Stream write error!"},
    {"something else", "something else", "something else"},
};

class Translated : public testing::Test {
protected:
    void Load(const char* Language) {
        ASSERT_TRUE(Translator_.load(QStringLiteral("scrivolux_") + Language,
                                     QString::fromStdString(scxtest::TranslationsDir().string())));
        ASSERT_TRUE(QCoreApplication::installTranslator(&Translator_));
    }
    QTranslator Translator_;
};

TEST_F(Translated, EveryKnownMessageKeepsWhatItInserted) {
    for (const MessageCase& c : Cases) {
        EXPECT_EQ(platform::TranslatedMessage(QString::fromUtf8(c.Message)).toStdString(),
                  c.Message);
    }
    for (const char* language : {"de", "fr"}) {
        SCOPED_TRACE(language);
        Load(language);
        for (const MessageCase& c : Cases) {
            const char* expected = *language == 'd' ? c.German : c.French;
            EXPECT_EQ(platform::TranslatedMessage(QString::fromUtf8(c.Message)).toStdString(),
                      expected);
        }
        QCoreApplication::removeTranslator(&Translator_);
    }
}

// The handler's rules apply to the translated text: the full stop, the escaped controls.
TEST_F(Translated, StandardErrorShowsTheTranslationWithTheHandlersRules) {
    Load("de");
    platform::SetErrorOutput(platform::TErrorOutput::StandardError);
    testing::internal::CaptureStderr();
    platform::ShowException(std::runtime_error("Cannot create file /tmp/\x1b[2J/Scrivolux.gif"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "scrivolux: Die Datei /tmp/\\x1b[2J/Scrivolux.gif kann nicht angelegt werden.\n");
    platform::SetErrorOutput(platform::TErrorOutput::MessageBox);
}

// Each reason follows what it explains, the program's own translated, the system's as it said
// it; a level that only repeats the message above it is left out.
TEST_F(Translated, NestedReasonsFollowTheirMessageInTheUsersLanguage) {
    Load("de");
    const auto chain = [] {
        try {
            try {
                platform::ThrowWithReason(
                    platform::ERegistryException(
                        "Cannot use the settings store /h/r.db: it is damaged"),
                    "malformed database schema");
            } catch (const std::exception&) {
                std::throw_with_nested(
                    platform::ERegistryException("Failed to set data for 'DirEdit'"));
            }
        } catch (const std::exception&) {
            std::throw_with_nested(std::runtime_error("Failed to set data for 'DirEdit'"));
        }
    };
    try {
        chain();
    } catch (const std::exception& e) {
        EXPECT_EQ(platform::ErrorText(e).toStdString(),
                  "Die Daten für „DirEdit“ konnten nicht geschrieben werden: Der "
                  "Einstellungsspeicher /h/r.db kann nicht verwendet werden: Er ist beschädigt: "
                  "malformed database schema.");
    }
}

// Exhausted memory is shown in the user's words, not as the library's name for the exception,
// whichever kind of failed allocation it was.
TEST_F(Translated, RunningOutOfMemoryIsShownInTheUsersLanguage) {
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "scrivolux: Out of memory.\n"},
        {"de", "scrivolux: Nicht genügend Arbeitsspeicher.\n"},
        {"fr", "scrivolux: Mémoire insuffisante.\n"},
    };
    platform::SetErrorOutput(platform::TErrorOutput::StandardError);
    for (const auto& [language, shown] : cases) {
        SCOPED_TRACE(language ? language : "English");
        if (language) {
            Load(language);
        }
        testing::internal::CaptureStderr();
        platform::HandleErrors([] { throw std::bad_alloc(); });
        platform::HandleErrors([] { throw std::bad_array_new_length(); });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(shown) + shown);
        QCoreApplication::removeTranslator(&Translator_);
    }
    platform::SetErrorOutput(platform::TErrorOutput::MessageBox);
}

} // namespace
