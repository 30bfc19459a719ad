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
    OpenComponentKey(reg, FOptions, Name());
    // Nothing stored leaves the text as it is.
    if (reg.ValueExists(Name()))
        setText(QString::fromStdString(reg.ReadString(Name())));
}

void TSaveEdit::SaveToRegistry() {
    platform::TRegistry reg;
    OpenComponentKey(reg, FOptions, Name());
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
