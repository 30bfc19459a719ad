#include "SaveEdit.h"

#include <limits>

// Any stored text is held whole, so that a save cannot store it back cut.
TSaveEdit::TSaveEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(std::numeric_limits<int>::max());
}

void TSaveEdit::Restore(platform::TRegistry* Store) {
    RunRestore(Store, [this] {
        Restored_.reset();
        StoreLacked_ = false;
    });
}

void TSaveEdit::Save() {
    RunSave();
}

void TSaveEdit::SaveUnlessStoredMeanwhile() {
    if (!StoreLacked_ || !Options().UseRegistry()) {
        return;
    }
    OnlyWhereLacking_ = true;
    struct Reset {
        bool& Flag;
        ~Reset() { Flag = false; }
    } reset{OnlyWhereLacking_};
    RunSave();
    StoreLacked_ = false;
}

bool TSaveEdit::ChangedSinceRestore() const {
    return ChangedSinceBaseline();
}

std::optional<std::string> TSaveEdit::Bytes() const {
    if (Restored_ && text() != Restored_->Text && text().contains(QChar::ReplacementCharacter) &&
        !QUtf8StringView(Restored_->Bytes).isValidUtf8()) {
        return std::nullopt;
    }
    return ValueToStore();
}

void TSaveEdit::RestoreFromRegistry(platform::TRegistry& Registry) {
    // Nothing stored leaves the text as it is.
    if (Registry.ValueExists(Name())) {
        SetRestoredText(Registry.ReadString(Name()));
    } else {
        StoreLacked_ = Registry.HasCurrentKey();
    }
}

void TSaveEdit::SaveToRegistry(platform::TRegistry& Registry) {
    if (OnlyWhereLacking_ && Registry.ValueExists(Name())) {
        return;
    }
    Registry.WriteString(Name(), ValueToStore());
}

void TSaveEdit::RestoreFromIniFile(const platform::TIniFile& Ini) {
    // Unlike the registry path, a missing key empties the box.
    SetRestoredText(Ini.ReadString(Options().IniSection(), Name(), ""));
}

void TSaveEdit::SaveToIniFile(platform::TIniFile& Ini) {
    Ini.WriteString(Options().IniSection(), Name(), ValueToStore());
}

void TSaveEdit::SetRestoredText(std::string Bytes) {
    setText(QString::fromStdString(Bytes));
    Restored_ = Restored{text(), std::move(Bytes)};
}

std::string TSaveEdit::ValueToStore() const {
    if (Restored_ && text() == Restored_->Text) {
        return Restored_->Bytes;
    }
    return text().toStdString();
}
