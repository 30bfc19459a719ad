#pragma once
// An edit box that stores its text and brings it back in a later run. Nothing happens by
// itself: the owning form calls Restore and Save.

#include "Options.h"

#include <QLineEdit>
#include <optional>
#include <string>

class TSaveEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TSaveEdit(QWidget* parent = nullptr);

    [[nodiscard]] TSimpleOptions& Options() { return Options_; }
    [[nodiscard]] const TSimpleOptions& Options() const { return Options_; }

    [[nodiscard]] const TNotifyEvent& OnSave() const { return OnSave_; }
    void SetOnSave(TNotifyEvent Handler) { OnSave_ = std::move(Handler); }
    [[nodiscard]] const TNotifyEvent& OnRestore() const { return OnRestore_; }
    void SetOnRestore(TNotifyEvent Handler) { OnRestore_ = std::move(Handler); }

    // The value's name in either store.
    [[nodiscard]] std::string Name() const { return objectName().toStdString(); }

    // Each fires its event first, then reads Options.UseRegistry, so that a handler may still
    // change the options for this call. While the text is the one a restore read, a save
    // stores the bytes that were read, so a text that is not valid UTF-8 goes back unchanged.
    void Restore();
    void Save();

    // True when the last Restore read the store, whether or not it held a value; false before
    // the first, after one that raised (a store that exists but cannot be used raises too), and
    // after one that could not open the key, which changes nothing and raises nothing.
    [[nodiscard]] bool StoreRead() const { return StoreRead_; }

    // Whether the text differs from what the last Restore left in the box (or the last Save
    // stored), so that a close need not write back a value another copy may have changed since.
    [[nodiscard]] bool ChangedSinceRestore() const;

    // The text as the bytes it stands for: those that were restored while it is unchanged,
    // else its UTF-8. Nothing when an edit was made to a text restored from bytes that are not
    // UTF-8 and a replacement character in it stands for bytes that are lost.
    [[nodiscard]] std::optional<std::string> Bytes() const;

private:
    void RestoreFromRegistry();
    void RestoreFromIniFile();
    void SaveToRegistry();
    void SaveToIniFile();

    void SetRestoredText(std::string Bytes);
    [[nodiscard]] std::string TextToStore() const;

    TNotifyEvent OnSave_;
    TNotifyEvent OnRestore_;
    bool StoreRead_ = false;
    TSimpleOptions Options_;

    struct Restored {
        QString Text;
        std::string Bytes;
    };
    // What the last restore read, as shown and as stored.
    std::optional<Restored> Restored_;
    // The bytes the text stood for after the last Restore or Save.
    std::optional<std::string> Baseline_;
};
