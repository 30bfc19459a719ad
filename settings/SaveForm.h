#pragma once
// A non-visual component that stores the size, position and state of the form that owns it,
// and applies them again in a later run. Nothing happens by itself: the form calls Restore and
// Save.
//
// Stored values: "State" (normal 1, minimized 0, maximized 2), then "Height", "Width", "Left"
// and "Top" of the outer frame; a maximized form stores its state only.

#include "Options.h"

#include <QObject>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class TForm;
} // namespace platform

class TSaveForm : public QObject {
    Q_OBJECT

public:
    // An Owner that is not a form raises platform::EInvalidCast; without an Owner, Restore and
    // Save do nothing.
    explicit TSaveForm(QObject* Owner = nullptr);

    [[nodiscard]] TSimpleOptions& Options() { return Options_; }
    [[nodiscard]] const TSimpleOptions& Options() const { return Options_; }
    [[nodiscard]] platform::TForm* OwnerForm() const { return OwnerForm_; }

    [[nodiscard]] const TNotifyEvent& OnSave() const { return OnSave_; }
    void SetOnSave(TNotifyEvent Handler) { OnSave_ = std::move(Handler); }
    [[nodiscard]] const TNotifyEvent& OnRestore() const { return OnRestore_; }
    void SetOnRestore(TNotifyEvent Handler) { OnRestore_ = std::move(Handler); }

    [[nodiscard]] std::string Name() const { return objectName().toStdString(); }

    // Each fires its event first, then reads Options.UseRegistry, so that a handler may still
    // change the options for this call.
    void Restore();
    void Save();

    // True when the last Restore read the store, whether or not it held a value; false before
    // the first, after one that raised (a store that exists but cannot be used raises too), and
    // after one that could not open the key, which changes nothing and raises nothing.
    [[nodiscard]] bool StoreRead() const { return StoreRead_; }

    // Whether a Save now would write other values than the store held when the last Restore
    // read it (or the form had after it, where nothing was stored), or than the last Save
    // wrote; a close need not write back a placement another copy may have changed since.
    [[nodiscard]] bool ChangedSinceRestore() const;

    // Name and value of each integer a save writes, in its order.
    using TPlacement = std::vector<std::pair<std::string, std::int32_t>>;

private:
    void RestoreFromRegistry();
    void RestoreFromIniFile();
    void SaveToRegistry();
    void SaveToIniFile();

    TNotifyEvent OnSave_;
    TNotifyEvent OnRestore_;
    bool StoreRead_ = false;
    TSimpleOptions Options_;
    platform::TForm* const OwnerForm_;
    std::optional<TPlacement> Baseline_;
};
