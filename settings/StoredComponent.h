#pragma once
// What the persistent components share: their options, their two events, the choice of store,
// the wait for a store another copy holds, and the bookkeeping of what the last Restore read.
// Each component keeps only what it stores.

#include "IniFile.h"
#include "Options.h"
#include "Registry.h"

#include <chrono>
#include <optional>
#include <utility>

// Component gives its base, as a friend:
//   RestoreFromRegistry(platform::TRegistry&), RestoreFromIniFile(const platform::TIniFile&),
//   SaveToRegistry(platform::TRegistry&), SaveToIniFile(platform::TIniFile&): one worker per
//   store and direction, each handed the accessor opened for it;
//   ValueToStore(): what a save would store now, as a Value; and a public Name().
template <class Component, class Value> class TStoredComponent {
public:
    // Long enough for another running copy to finish a save; tests may pass less.
    static constexpr std::chrono::milliseconds DefaultStoreWait =
        platform::TRegistry::DefaultBusyTimeout;
    static_assert(DefaultStoreWait == platform::TIniFile::DefaultLockTimeout);

    [[nodiscard]] TSimpleOptions& Options() { return Options_; }
    [[nodiscard]] const TSimpleOptions& Options() const { return Options_; }

    [[nodiscard]] const TNotifyEvent& OnSave() const { return OnSave_; }
    void SetOnSave(TNotifyEvent Handler) { OnSave_ = std::move(Handler); }
    [[nodiscard]] const TNotifyEvent& OnRestore() const { return OnRestore_; }
    void SetOnRestore(TNotifyEvent Handler) { OnRestore_ = std::move(Handler); }

    // How long one Restore or Save waits for another running copy to let go of the store.
    [[nodiscard]] std::chrono::milliseconds StoreWait() const { return StoreWait_; }
    void SetStoreWait(std::chrono::milliseconds Wait) { StoreWait_ = Wait; }

    // True when the last Restore read the store, whether or not it held a value; false before
    // the first, after one that raised (a store that exists but cannot be used raises too), and
    // after one that could not open the key, which changes nothing and raises nothing.
    [[nodiscard]] bool StoreRead() const { return StoreRead_; }

    // Why the last Restore from an INI file found it there but could not read it, as an errno
    // value (platform::TIniFile::ReadError); 0 when it could, or read the registry. Such a
    // restore gives the defaults and raises nothing.
    [[nodiscard]] int IniReadError() const { return IniReadError_; }

protected:
    TStoredComponent() = default;
    ~TStoredComponent() = default;
    TStoredComponent(const TStoredComponent&) = delete;
    TStoredComponent& operator=(const TStoredComponent&) = delete;

    // Each fires its event first, then reads Options.UseRegistry, so that a handler may still
    // change the options for this call. Starting runs once the event has fired. A restore from
    // the registry reads through Shared where one is given (see the components' Restore).
    template <class StartFn = void (*)()>
    void RunRestore(platform::TRegistry* Shared, StartFn&& Starting = NoStart) {
        if (OnRestore_) {
            OnRestore_(&Self());
        }
        Starting();
        StoreRead_ = false;
        IniReadError_ = 0;
        Baseline_.reset();
        // Unless the worker kept what it read, what the component holds afterwards, read or
        // kept, is the value as restored; also after an error.
        struct Mark {
            TStoredComponent& Base;
            ~Mark() {
                if (!Base.Baseline_) {
                    Base.Baseline_ = Base.Self().ValueToStore();
                }
            }
        } mark{*this};
        if (Options_.UseRegistry()) {
            std::optional<platform::TRegistry> own;
            platform::TRegistry& reg = Shared ? *Shared : own.emplace(StoreWait_);
            OpenComponentKey(reg, Options_, Self().Name());
            Self().RestoreFromRegistry(reg);
            StoreRead_ = reg.HasCurrentKey();
        } else {
            const platform::TIniFile ini(Options_.IniFile(), StoreWait_);
            Self().RestoreFromIniFile(ini);
            StoreRead_ = true;
            IniReadError_ = ini.ReadError();
        }
    }

    void RunSave() {
        if (OnSave_) {
            OnSave_(&Self());
        }
        if (Options_.UseRegistry()) {
            platform::TRegistry reg(StoreWait_);
            OpenComponentKey(reg, Options_, Self().Name());
            Self().SaveToRegistry(reg);
        } else {
            platform::TIniFile ini(Options_.IniFile(), StoreWait_);
            Self().SaveToIniFile(ini);
        }
        Baseline_ = Self().ValueToStore();
    }

    // Whether a save now would store other than the last Restore read (or the component held
    // after it) or the last Save stored.
    [[nodiscard]] bool ChangedSinceBaseline() const {
        return !Baseline_ || Self().ValueToStore() != *Baseline_;
    }

    // For a worker of RunRestore: the value as the store held it, where the component changes
    // it in applying it.
    void SetRestoredValue(Value Read) { Baseline_ = std::move(Read); }

private:
    static void NoStart() {}
    [[nodiscard]] Component& Self() { return static_cast<Component&>(*this); }
    [[nodiscard]] const Component& Self() const { return static_cast<const Component&>(*this); }

    TNotifyEvent OnSave_;
    TNotifyEvent OnRestore_;
    bool StoreRead_ = false;
    int IniReadError_ = 0;
    TSimpleOptions Options_;
    std::chrono::milliseconds StoreWait_ = DefaultStoreWait;
    std::optional<Value> Baseline_;
};
