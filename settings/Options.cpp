#include "Options.h"

#include "Exceptions.h"
#include "Registry.h"

namespace {

[[nodiscard]] std::string StringValue(std::string_view Name, const QVariant& Value) {
    // The type is tested first because toString() would quietly turn a number such as 5 into "5".
    if (Value.typeId() != QMetaType::QString && Value.typeId() != QMetaType::QByteArray) {
        throw platform::Exception("Invalid property value for " + std::string(Name));
    }
    return Value.toString().toStdString();
}

} // namespace

void SetOption(TSimpleOptions& Options, std::string_view Name, const QVariant& Value) {
    // Kept whole for the error messages: "Options.Foo" is looked up as "Foo" but reported with its
    // prefix.
    const std::string_view fullName = Name;
    if (Name.starts_with("Options.")) {
        Name.remove_prefix(8);
    }
    if (Name == "RegKey") {
        Options.SetRegKey(StringValue(fullName, Value));
    } else if (Name == "RegSubKey") {
        Options.SetRegSubKey(StringValue(fullName, Value));
    } else if (Name == "IniFile") {
        Options.SetIniFile(StringValue(fullName, Value));
    } else if (Name == "IniSection") {
        Options.SetIniSection(StringValue(fullName, Value));
    } else if (Name == "UseRegistry") {
        if (Value.typeId() != QMetaType::Bool) {
            throw platform::Exception("Invalid property value for " + std::string(fullName));
        }
        Options.SetUseRegistry(Value.toBool());
    } else {
        throw platform::Exception("Property " + std::string(fullName) + " does not exist");
    }
}

void SetOptions(TSimpleOptions& Options, std::span<const TOptionSetting> Settings) {
    for (const TOptionSetting& s : Settings) {
        SetOption(Options, s.Name, s.Value);
    }
}

void OpenComponentKey(platform::TRegistry& Registry, TSimpleOptions& Options,
                      const std::string& ComponentName) {
    // Setting the root again would close a store that the accessor already holds open.
    if (Registry.RootKey() != platform::HKEY_CURRENT_USER) {
        Registry.SetRootKey(platform::HKEY_CURRENT_USER);
    }
    if (Options.RegSubKey().empty()) {
        Options.SetRegSubKey(ComponentName);
    }
    if (!Registry.OpenKey(Options.RegKey() + "\\" + Options.RegSubKey(), true) &&
        !Registry.StoreError().empty()) {
        Registry.ThrowStoreError();
    }
}
