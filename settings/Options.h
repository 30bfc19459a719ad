#pragma once
// Where a persistent component keeps its values: the registry (below HKEY_CURRENT_USER) or an
// INI file. Each persistent component owns one and publishes it as its Options.

#include <QVariant>
#include <functional>
#include <span>
#include <string>
#include <string_view>

class QObject;

namespace platform {
class TRegistry;
} // namespace platform

// The events of the persistent components; Sender is the component.
using TNotifyEvent = std::function<void(QObject* Sender)>;

// Its properties, in the order a form description lists them: RegKey, RegSubKey, IniFile,
// IniSection, UseRegistry. Each reads and writes its field, nothing more.
class TSimpleOptions {
public:
    TSimpleOptions() = default;
    virtual ~TSimpleOptions() = default;
    TSimpleOptions(const TSimpleOptions&) = delete;
    TSimpleOptions& operator=(const TSimpleOptions&) = delete;

    // Registry path of the program's settings; a leading backslash changes nothing.
    [[nodiscard]] const std::string& RegKey() const { return RegKey_; }
    void SetRegKey(std::string Value) { RegKey_ = std::move(Value); }
    // The component's own key below RegKey; empty stands for the component's Name.
    [[nodiscard]] const std::string& RegSubKey() const { return RegSubKey_; }
    void SetRegSubKey(std::string Value) { RegSubKey_ = std::move(Value); }
    [[nodiscard]] const std::string& IniFile() const { return IniFile_; }
    void SetIniFile(std::string Value) { IniFile_ = std::move(Value); }
    [[nodiscard]] const std::string& IniSection() const { return IniSection_; }
    void SetIniSection(std::string Value) { IniSection_ = std::move(Value); }
    [[nodiscard]] bool UseRegistry() const { return UseRegistry_; }
    void SetUseRegistry(bool Value) { UseRegistry_ = Value; }

private:
    std::string RegKey_ = "\\Software\\MyCompany\\MyProgram";
    std::string RegSubKey_ = "MyKey";
    std::string IniFile_ = "My.ini";
    bool UseRegistry_ = true;
    std::string IniSection_ = "MyKey";
};

// One entry of a form's settings table, such as {"Options.RegKey", "\\Software\\..."}.
struct TOptionSetting {
    std::string_view Name;
    QVariant Value;
};

// Sets a property by its name, with or without the "Options." prefix. Strings take a string,
// UseRegistry a bool; an unknown name or a value of another type raises platform::Exception.
void SetOption(TSimpleOptions& Options, std::string_view Name, const QVariant& Value);
void SetOptions(TSimpleOptions& Options, std::span<const TOptionSetting> Settings);

// Opens a component's key, RegKey, a backslash and RegSubKey, below HKEY_CURRENT_USER, with
// creation allowed; an empty RegSubKey first becomes the component's Name, for good. A store
// file that exists but cannot be used raises its error (naming the file and why), so that a
// damaged or locked store is never mistaken for an empty one. Otherwise whether the key opened
// is not reported: without one, value tests answer false and writes raise their own error.
void OpenComponentKey(platform::TRegistry& Registry, TSimpleOptions& Options,
                      const std::string& ComponentName);
