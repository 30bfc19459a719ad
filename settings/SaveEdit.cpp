#include "SaveEdit.h"

#include "IniFile.h"
#include "Registry.h"

TSaveEdit::TSaveEdit(QWidget* parent) : QLineEdit(parent) {}

void TSaveEdit::Restore() {
    if (FOnRestore)
        FOnRestore(this);
    if (FOptions.UseRegistry())
        RestoreFromRegistry();
    else
        RestoreFromIniFile();
}

void TSaveEdit::Save() {
    if (FOnSave)
        FOnSave(this);
    if (FOptions.UseRegistry())
        SaveToRegistry();
    else
        SaveToIniFile();
}

void TSaveEdit::RestoreFromRegistry() {
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_CURRENT_USER);
    if (FOptions.RegSubKey().empty())
        FOptions.SetRegSubKey(Name());
    // Not checked: without a key the value test below answers false and nothing changes.
    static_cast<void>(reg.OpenKey(FOptions.RegKey() + "\\" + FOptions.RegSubKey(), true));
    // Nothing stored leaves the text as it is.
    if (reg.ValueExists(Name()))
        setText(QString::fromStdString(reg.ReadString(Name())));
}

void TSaveEdit::SaveToRegistry() {
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_CURRENT_USER);
    if (FOptions.RegSubKey().empty())
        FOptions.SetRegSubKey(Name());
    // Not checked: without a key the write raises its own error.
    static_cast<void>(reg.OpenKey(FOptions.RegKey() + "\\" + FOptions.RegSubKey(), true));
    reg.WriteString(Name(), text().toStdString());
}

void TSaveEdit::RestoreFromIniFile() {
    const platform::TIniFile ini(FOptions.IniFile());
    // Unlike the registry path, a missing key empties the box.
    setText(QString::fromStdString(ini.ReadString(FOptions.IniSection(), Name(), "")));
}

void TSaveEdit::SaveToIniFile() {
    platform::TIniFile ini(FOptions.IniFile());
    ini.WriteString(FOptions.IniSection(), Name(), text().toStdString());
}
