#include "SaveForm.h"

#include "Exceptions.h"
#include "Form.h"
#include "IniFile.h"
#include "Registry.h"

namespace {

// Stored state codes; normal and minimized are the reverse of the enumeration's order.
constexpr std::int32_t kStateMinimized = 0;
constexpr std::int32_t kStateNormal = 1;
constexpr std::int32_t kStateMaximized = 2;

// The writes of a save, in their order. Write(name, value) stores one integer.
template <class WriteFn> void WritePlacement(const TForm& Form, WriteFn&& Write) {
    switch (Form.WindowState()) {
    case TWindowState::wsMaximized:
        // The normal bounds from an earlier save stay in the store.
        Write("State", kStateMaximized);
        return;
    case TWindowState::wsNormal:
        Write("State", kStateNormal);
        break;
    case TWindowState::wsMinimized:
        Write("State", kStateMinimized);
        break;
    }
    Write("Height", Form.Height());
    Write("Width", Form.Width());
    Write("Left", Form.Left());
    Write("Top", Form.Top());
}

// Applies the bounds one by one, each read followed at once by its setting, so that a failing
// read leaves the earlier ones applied. Whatever was applied is then fitted to the screens, so
// that bounds from another screen, or damaged ones, neither hide the window nor cost memory.
// Read(name, current value) gives one integer.
template <class ReadFn> void ApplyBounds(TForm& Form, ReadFn&& Read) {
    struct Fit {
        TForm& Form;
        ~Fit() { Form.FitToScreen(); }
    } fit{Form};
    Form.SetHeight(Read("Height", Form.Height()));
    Form.SetWidth(Read("Width", Form.Width()));
    Form.SetLeft(Read("Left", Form.Left()));
    Form.SetTop(Read("Top", Form.Top()));
}

// The state goes first for a normal form and last for a minimized one; an unknown code applies
// nothing.
template <class ReadFn> void ApplyPlacement(TForm& Form, std::int32_t State, ReadFn&& Read) {
    switch (State) {
    case kStateNormal:
        Form.SetWindowState(TWindowState::wsNormal);
        ApplyBounds(Form, Read);
        break;
    case kStateMinimized:
        ApplyBounds(Form, Read);
        Form.SetWindowState(TWindowState::wsMinimized);
        break;
    case kStateMaximized:
        Form.SetWindowState(TWindowState::wsMaximized);
        break;
    default:
        break;
    }
}

} // namespace

TSaveForm::TSaveForm(QObject* owner) : QObject(owner), FOwnerForm(qobject_cast<TForm*>(owner)) {
    if (owner && !FOwnerForm)
        throw platform::EInvalidCast("Invalid class typecast");
}

void TSaveForm::Restore() {
    if (!FOwnerForm)
        return;
    if (FOnRestore)
        FOnRestore(this);
    FStoreRead = false;
    if (FOptions.UseRegistry())
        RestoreFromRegistry();
    else
        RestoreFromIniFile();
}

void TSaveForm::Save() {
    if (!FOwnerForm)
        return;
    if (FOnSave)
        FOnSave(this);
    if (FOptions.UseRegistry())
        SaveToRegistry();
    else
        SaveToIniFile();
}

void TSaveForm::SaveToRegistry() {
    platform::TRegistry reg;
    // The component's own name, not the form's.
    OpenComponentKey(reg, FOptions, Name());
    WritePlacement(*FOwnerForm,
                   [&](const char* Name, std::int32_t Value) { reg.WriteInteger(Name, Value); });
}

void TSaveForm::SaveToIniFile() {
    platform::TIniFile ini(FOptions.IniFile());
    WritePlacement(*FOwnerForm, [&](const char* Name, std::int32_t Value) {
        ini.WriteInteger(FOptions.IniSection(), Name, Value);
    });
}

void TSaveForm::RestoreFromRegistry() {
    platform::TRegistry reg;
    OpenComponentKey(reg, FOptions, Name());
    if (reg.ValueExists("State"))
        // The bounds are read without a test: a missing one raises its error.
        ApplyPlacement(*FOwnerForm, reg.ReadInteger("State"),
                       [&](const char* Name, int) { return reg.ReadInteger(Name); });
    FStoreRead = reg.HasCurrentKey();
}

void TSaveForm::RestoreFromIniFile() {
    const platform::TIniFile ini(FOptions.IniFile());
    const std::string& section = FOptions.IniSection();
    // Missing entries count as normal at the current bounds.
    ApplyPlacement(
        *FOwnerForm, ini.ReadInteger(section, "State", kStateNormal),
        [&](const char* Name, int Current) { return ini.ReadInteger(section, Name, Current); });
    FStoreRead = true;
}
