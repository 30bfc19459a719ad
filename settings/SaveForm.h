#pragma once
// A non-visual component that stores the size, position and state of the form that owns it,
// and applies them again in a later run. Nothing happens by itself: the form calls Restore and
// Save.
//
// Stored values: "State" (normal 1, minimized 0, maximized 2), then "Height", "Width", "Left"
// and "Top" of the outer frame; a maximized form stores its state only.

#include "StoredComponent.h"

#include <QObject>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class TForm;
} // namespace platform

// The name and value of each integer a placement's save writes, in its order.
using TPlacement = std::vector<std::pair<std::string, std::int32_t>>;

class TSaveForm : public QObject, public TStoredComponent<TSaveForm, TPlacement> {
    Q_OBJECT

public:
    // An Owner that is not a form raises platform::EInvalidCast; without an Owner, Restore and
    // Save do nothing.
    explicit TSaveForm(QObject* Owner = nullptr);

    [[nodiscard]] platform::TForm* OwnerForm() const { return OwnerForm_; }

    [[nodiscard]] std::string Name() const { return objectName().toStdString(); }

    // Store: an accessor several restores share, so that the store is opened once for all of
    // them (it then bounds the wait); without one the restore opens its own.
    void Restore(platform::TRegistry* Store = nullptr);
    void Save();

    // Whether a Save now would write other values than the store held when the last Restore
    // read it (or the form had after it, where nothing was stored), or than the last Save
    // wrote; a close need not write back a placement another copy may have changed since.
    [[nodiscard]] bool ChangedSinceRestore() const;

private:
    friend class TStoredComponent<TSaveForm, TPlacement>;

    void RestoreFromRegistry(platform::TRegistry& Registry);
    void RestoreFromIniFile(const platform::TIniFile& Ini);
    void SaveToRegistry(platform::TRegistry& Registry);
    void SaveToIniFile(platform::TIniFile& Ini);

    [[nodiscard]] TPlacement ValueToStore() const;

    platform::TForm* const OwnerForm_;
};
