#include "SaveForm.h"

#include "Exceptions.h"
#include "Form.h"

namespace {

// Stored state codes; normal and minimized are the reverse of the enumeration's order.
constexpr std::int32_t StateMinimized = 0;
constexpr std::int32_t StateNormal = 1;
constexpr std::int32_t StateMaximized = 2;

// The writes of a save, in their order. Write(name, value) stores one integer.
template <class WriteFn> void WritePlacement(const platform::TForm& Form, WriteFn&& Write) {
    switch (Form.WindowState()) {
    case platform::TWindowState::wsMaximized:
        // The normal bounds from an earlier save stay in the store.
        Write("State", StateMaximized);
        return;
    case platform::TWindowState::wsNormal:
        Write("State", StateNormal);
        break;
    case platform::TWindowState::wsMinimized:
        // Closed from the taskbar while minimized: the next start shows it maximized again.
        if (Form.ReturnsMaximized()) {
            Write("State", StateMaximized);
            return;
        }
        Write("State", StateMinimized);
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
template <class ReadFn> void ApplyBounds(platform::TForm& Form, ReadFn&& Read) {
    struct Fit {
        platform::TForm& Form;
        ~Fit() { Form.FitToScreen(); }
    } fit{Form};
    Form.SetHeight(Read("Height", Form.Height()));
    Form.SetWidth(Read("Width", Form.Width()));
    Form.SetLeft(Read("Left", Form.Left()));
    Form.SetTop(Read("Top", Form.Top()));
}

// The state goes first for a normal form and last for a minimized one; an unknown code applies
// nothing. A maximized form takes the normal bounds that an earlier save left, where ReadKept
// (name, current value) finds them readable, for its return to the normal state.
template <class ReadFn, class ReadKeptFn>
void ApplyPlacement(platform::TForm& Form, std::int32_t State, ReadFn&& Read,
                    ReadKeptFn&& ReadKept) {
    switch (State) {
    case StateNormal:
        Form.SetWindowState(platform::TWindowState::wsNormal);
        ApplyBounds(Form, Read);
        break;
    case StateMinimized:
        ApplyBounds(Form, Read);
        Form.SetWindowState(platform::TWindowState::wsMinimized);
        break;
    case StateMaximized:
        ApplyBounds(Form, ReadKept);
        Form.SetWindowState(platform::TWindowState::wsMaximized);
        break;
    default:
        break;
    }
}

[[nodiscard]] TPlacement PlacementOf(const platform::TForm& Form) {
    TPlacement values;
    WritePlacement(Form,
                   [&](const char* Name, std::int32_t Value) { values.emplace_back(Name, Value); });
    return values;
}

} // namespace

TSaveForm::TSaveForm(QObject* Owner)
    : QObject(Owner), OwnerForm_(qobject_cast<platform::TForm*>(Owner)) {
    if (Owner && !OwnerForm_) {
        throw platform::EInvalidCast("Invalid class typecast");
    }
}

void TSaveForm::Restore(platform::TRegistry* Store) {
    if (OwnerForm_) {
        RunRestore(Store);
    }
}

void TSaveForm::Save() {
    if (OwnerForm_) {
        RunSave();
    }
}

bool TSaveForm::ChangedSinceRestore() const {
    return OwnerForm_ && ChangedSinceBaseline();
}

// Also the placement restored where the store held none, or the read failed: the form's own.
TPlacement TSaveForm::ValueToStore() const {
    return PlacementOf(*OwnerForm_);
}

void TSaveForm::SaveToRegistry(platform::TRegistry& Registry) {
    // All values or none: a placement half old and half new would be no window's.
    platform::TRegistryTransaction update(Registry, platform::TRegistryTransaction::Kind::Write);
    WritePlacement(*OwnerForm_, [&](const char* Name, std::int32_t Value) {
        Registry.WriteInteger(Name, Value);
    });
    update.Commit();
}

void TSaveForm::SaveToIniFile(platform::TIniFile& Ini) {
    WritePlacement(*OwnerForm_, [&](const char* Name, std::int32_t Value) {
        Ini.WriteInteger(Options().IniSection(), Name, Value);
    });
}

void TSaveForm::RestoreFromRegistry(platform::TRegistry& Registry) {
    // One state of the store, so that another copy's save cannot show through half done.
    platform::TRegistryTransaction snapshot(Registry, platform::TRegistryTransaction::Kind::Read);
    if (Registry.ValueExists("State")) {
        const std::int32_t state = Registry.ReadInteger("State");
        TPlacement read{{"State", state}};
        // A kept bound that is missing or damaged is no error: nothing asks for it.
        const auto readKept = [&](const char* Name, int Current) {
            const auto value = Registry.ReadValue(Name);
            return value && value->Type == platform::REG_DWORD && value->Data.size() == 4
                       ? Registry.ReadInteger(Name)
                       : Current;
        };
        // The bounds are read without a test: a missing one raises its error.
        ApplyPlacement(
            *OwnerForm_, state,
            [&](const char* Name, int) {
                read.emplace_back(Name, Registry.ReadInteger(Name));
                return read.back().second;
            },
            readKept);
        // As stored, before any fitting to the screen: fitted bounds are a change to store.
        SetRestoredValue(std::move(read));
    }
    snapshot.Commit();
}

void TSaveForm::RestoreFromIniFile(const platform::TIniFile& Ini) {
    const std::string& section = Options().IniSection();
    // Missing entries count as normal at the current bounds.
    const std::int32_t state = Ini.ReadInteger(section, "State", StateNormal);
    TPlacement read{{"State", state}};
    const auto readKept = [&](const char* Name, int Current) {
        return Ini.ReadInteger(section, Name, Current);
    };
    ApplyPlacement(
        *OwnerForm_, state,
        [&](const char* Name, int Current) {
            read.emplace_back(Name, Ini.ReadInteger(section, Name, Current));
            return read.back().second;
        },
        readKept);
    SetRestoredValue(std::move(read));
}
