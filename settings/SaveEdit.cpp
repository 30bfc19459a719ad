#include "SaveEdit.h"

#include "IniFile.h"
#include "Registry.h"

#include <limits>

// Any stored text is held whole, so that a save cannot store it back cut.
TSaveEdit::TSaveEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(std::numeric_limits<int>::max());
}

void TSaveEdit::Restore() {
    if (OnRestore_) {
        OnRestore_(this);
    }
    Restored_.reset();
    StoreRead_ = false;
    // Whatever the box holds afterwards, read or kept, is the value as restored.
    struct Mark {
        TSaveEdit& Edit;
        ~Mark() { Edit.Baseline_ = Edit.TextToStore(); }
    } mark{*this};
    if (Options_.UseRegistry()) {
        RestoreFromRegistry();
    } else {
        RestoreFromIniFile();
    }
}

void TSaveEdit::Save() {
    if (OnSave_) {
        OnSave_(this);
    }
    if (Options_.UseRegistry()) {
        SaveToRegistry();
    } else {
        SaveToIniFile();
    }
    Baseline_ = TextToStore();
}

bool TSaveEdit::ChangedSinceRestore() const {
    return !Baseline_ || TextToStore() != *Baseline_;
}

std::optional<std::string> TSaveEdit::Bytes() const {
    if (Restored_ && text() != Restored_->Text && text().contains(QChar::ReplacementCharacter) &&
        !QUtf8StringView(Restored_->Bytes).isValidUtf8()) {
        return std::nullopt;
    }
    return TextToStore();
}

void TSaveEdit::RestoreFromRegistry() {
    platform::TRegistry reg;
    OpenComponentKey(reg, Options_, Name());
    // Nothing stored leaves the text as it is.
    if (reg.ValueExists(Name())) {
        SetRestoredText(reg.ReadString(Name()));
    }
    StoreRead_ = reg.HasCurrentKey();
}

void TSaveEdit::SaveToRegistry() {
    platform::TRegistry reg;
    OpenComponentKey(reg, Options_, Name());
    reg.WriteString(Name(), TextToStore());
}

void TSaveEdit::RestoreFromIniFile() {
    const platform::TIniFile ini(Options_.IniFile());
    // Unlike the registry path, a missing key empties the box.
    SetRestoredText(ini.ReadString(Options_.IniSection(), Name(), ""));
    StoreRead_ = true;
}

void TSaveEdit::SaveToIniFile() {
    platform::TIniFile ini(Options_.IniFile());
    ini.WriteString(Options_.IniSection(), Name(), TextToStore());
}

void TSaveEdit::SetRestoredText(std::string Bytes) {
    setText(QString::fromStdString(Bytes));
    Restored_ = Restored{text(), std::move(Bytes)};
}

std::string TSaveEdit::TextToStore() const {
    if (Restored_ && text() == Restored_->Text) {
        return Restored_->Bytes;
    }
    return text().toStdString();
}
