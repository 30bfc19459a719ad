#include "SaveEdit.h"

#include "IniFile.h"
#include "Registry.h"

#include <limits>

// Any stored text is held whole, so that a save cannot store it back cut.
TSaveEdit::TSaveEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(std::numeric_limits<int>::max());
}

void TSaveEdit::Restore() {
    if (FOnRestore)
        FOnRestore(this);
    FRestored.reset();
    FStoreRead = false;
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
        SetRestoredText(reg.ReadString(Name()));
    FStoreRead = reg.HasCurrentKey();
}

void TSaveEdit::SaveToRegistry() {
    platform::TRegistry reg;
    OpenComponentKey(reg, FOptions, Name());
    reg.WriteString(Name(), TextToStore());
}

void TSaveEdit::RestoreFromIniFile() {
    const platform::TIniFile ini(FOptions.IniFile());
    // Unlike the registry path, a missing key empties the box.
    SetRestoredText(ini.ReadString(FOptions.IniSection(), Name(), ""));
    FStoreRead = true;
}

void TSaveEdit::SaveToIniFile() {
    platform::TIniFile ini(FOptions.IniFile());
    ini.WriteString(FOptions.IniSection(), Name(), TextToStore());
}

void TSaveEdit::SetRestoredText(std::string Bytes) {
    setText(QString::fromStdString(Bytes));
    FRestored = Restored{text(), std::move(Bytes)};
}

std::string TSaveEdit::TextToStore() const {
    if (FRestored && text() == FRestored->Text)
        return FRestored->Bytes;
    return text().toStdString();
}
