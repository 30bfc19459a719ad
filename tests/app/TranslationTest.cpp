// The forms speak the language of the run's locale: English in the C locale, as every other run
// has it, German or French in the runs that name them (app.*_de, app.*_fr). Qt's own texts, the
// standard buttons and the text box's menu, follow in the same language.

#include "About.h"
#include "FormChecks.h"
#include "MainForm.h"
#include "Mnemonics.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct RunTexts {
    const char* Save;   // the program's own: a form's text
    const char* Copy;   // and one set in code
    const char* Cancel; // Qt's standard button
    const char* Undo;   // Qt's text box menu
};

RunTexts ExpectedForRun() {
    const QString lang = qEnvironmentVariable("LANG");
    if (lang.startsWith(u"de")) {
        return {"Speichern", "Kopieren", "Abbrechen", "&Rückgängig"};
    }
    if (lang.startsWith(u"fr")) {
        return {"Enregistrer", "Copier", "Annuler", "&Annuler"};
    }
    return {"Save", "Copy", "Cancel", "&Undo"};
}

} // namespace

TEST(Translations, FormsAndQtsOwnTextsSpeakTheRunsLanguage) {
    const RunTexts expected = ExpectedForRun();
    TMainForm form{QStringList{}};
    EXPECT_EQ(form.Button2()->text(), QString::fromUtf8(expected.Save));
    ASSERT_FALSE(form.GifImage()->actions().isEmpty());
    EXPECT_EQ(form.GifImage()->actions().front()->text(), QString::fromUtf8(expected.Copy));
    // Names stay names in every language.
    EXPECT_EQ(form.windowTitle(), "Scrivolux");

    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(expected.Cancel));
    const std::unique_ptr<QMenu> menu(form.Memo1()->createStandardContextMenu());
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_TRUE(menu->actions().front()->text().startsWith(QString::fromUtf8(expected.Undo)))
        << menu->actions().front()->text().toStdString();
}

// Alt and a letter reaches one control of a window, in every language; a desktop theme's
// mnemonics are walked in DesktopTheme.NoTwoControlsOfAWindowShareAMnemonic.
TEST(Translations, NoTwoControlsOfAWindowShareAMnemonic) {
    TMainForm form{QStringList{}};
    TAboutBox about(&form);
    form.SetAboutBox(&about);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const auto expectNone = [](const QStringList& Shared, const char* Window) {
        EXPECT_TRUE(Shared.isEmpty()) << Window << ": " << Shared.join(u'\n').toStdString();
    };
    expectNone(scxtest::SharedMnemonics(form), "main window");
    expectNone(scxtest::SharedMnemonics(about), "About dialog");
    QStringList shared = {"never opened"};
    scxtest::OnNextModal([&](QWidget* Dialog) {
        shared = scxtest::SharedMnemonics(*Dialog);
        static_cast<QDialog*>(Dialog)->reject();
    });
    form.Button1Click();
    expectNone(shared, "font dialog");
}
