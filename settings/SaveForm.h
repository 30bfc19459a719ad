#pragma once
// A non-visual component that stores the size, position and state of the form that owns it,
// and applies them again in a later run. Nothing happens by itself: the form calls Restore and
// Save.
//
// Stored values: "State" (normal 1, minimized 0, maximized 2), then "Height", "Width", "Left"
// and "Top" of the outer frame; a maximized form stores its state only.

#include "Options.h"

#include <QObject>

class TForm;

class TSaveForm : public QObject {
    Q_OBJECT

public:
    // An owner that is not a TForm raises platform::EInvalidCast; without an owner, Restore and
    // Save do nothing.
    explicit TSaveForm(QObject* owner = nullptr);

    [[nodiscard]] TSimpleOptions& Options() { return FOptions; }
    [[nodiscard]] const TSimpleOptions& Options() const { return FOptions; }
    [[nodiscard]] TForm* OwnerForm() const { return FOwnerForm; }

    [[nodiscard]] const TNotifyEvent& OnSave() const { return FOnSave; }
    void SetOnSave(TNotifyEvent Handler) { FOnSave = std::move(Handler); }
    [[nodiscard]] const TNotifyEvent& OnRestore() const { return FOnRestore; }
    void SetOnRestore(TNotifyEvent Handler) { FOnRestore = std::move(Handler); }

    [[nodiscard]] std::string Name() const { return objectName().toStdString(); }

    // Each fires its event first, then reads Options.UseRegistry, so that a handler may still
    // change the options for this call.
    void Restore();
    void Save();

    // True when the last Restore read the store, whether or not it held a value; false before
    // the first, after one that raised, and after one that found the store unusable (locked by
    // another copy for longer than the wait, say), which changes nothing and raises nothing.
    [[nodiscard]] bool StoreRead() const { return FStoreRead; }

private:
    void RestoreFromRegistry();
    void RestoreFromIniFile();
    void SaveToRegistry();
    void SaveToIniFile();

    TNotifyEvent FOnSave;
    TNotifyEvent FOnRestore;
    bool FStoreRead = false;
    TSimpleOptions FOptions;
    TForm* const FOwnerForm;
};
