#pragma once
// An edit box that stores its text and brings it back in a later run. Nothing happens by
// itself: the owning form calls Restore and Save.

#include "StoredComponent.h"

#include <QLineEdit>
#include <optional>
#include <string>

class TSaveEdit : public QLineEdit, public TStoredComponent<TSaveEdit, std::string> {
    Q_OBJECT

public:
    explicit TSaveEdit(QWidget* parent = nullptr);

    // The value's name in either store.
    [[nodiscard]] std::string Name() const { return objectName().toStdString(); }

    // While the text is the one a restore read, a save stores the bytes that were read, so a
    // text that is not valid UTF-8 goes back unchanged.
    // Store: an accessor several restores share, so that the store is opened once for all of
    // them (it then bounds the wait); without one the restore opens its own.
    void Restore(platform::TRegistry* Store = nullptr);
    void Save();

    // Whether the text differs from what the last Restore left in the box (or the last Save
    // stored), so that a close need not write back a value another copy may have changed since.
    [[nodiscard]] bool ChangedSinceRestore() const;

    // Whether the last Restore read a registry that held no value for the box.
    [[nodiscard]] bool StoreLackedValue() const { return StoreLacked_; }

    // Stores the text where the registry still holds no value for the box, so that what a
    // first run showed stays, yet what another copy stored meanwhile is kept.
    void SaveUnlessStoredMeanwhile();

    // The text as the bytes it stands for: those that were restored while it is unchanged,
    // else its UTF-8. Nothing when an edit was made to a text restored from bytes that are not
    // UTF-8 and a replacement character in it stands for bytes that are lost.
    [[nodiscard]] std::optional<std::string> Bytes() const;

private:
    friend class TStoredComponent<TSaveEdit, std::string>;

    void RestoreFromRegistry(platform::TRegistry& Registry);
    void RestoreFromIniFile(const platform::TIniFile& Ini);
    void SaveToRegistry(platform::TRegistry& Registry);
    void SaveToIniFile(platform::TIniFile& Ini);

    void SetRestoredText(std::string Bytes);
    [[nodiscard]] std::string ValueToStore() const;

    struct Restored {
        QString Text;
        std::string Bytes;
    };
    // What the last restore read, as shown and as stored.
    std::optional<Restored> Restored_;
    bool StoreLacked_ = false;
    bool OnlyWhereLacking_ = false;
};
