#pragma once
// An edit box that stores its text and brings it back in a later run. Nothing happens by
// itself: the owning form calls Restore and Save.

#include "Options.h"

#include <QLineEdit>

class TSaveEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TSaveEdit(QWidget* parent = nullptr);

    [[nodiscard]] TSimpleOptions& Options() { return FOptions; }
    [[nodiscard]] const TSimpleOptions& Options() const { return FOptions; }

    [[nodiscard]] const TNotifyEvent& OnSave() const { return FOnSave; }
    void SetOnSave(TNotifyEvent Handler) { FOnSave = std::move(Handler); }
    [[nodiscard]] const TNotifyEvent& OnRestore() const { return FOnRestore; }
    void SetOnRestore(TNotifyEvent Handler) { FOnRestore = std::move(Handler); }

    // The value's name in either store.
    [[nodiscard]] std::string Name() const { return objectName().toStdString(); }

    // Each fires its event first, then reads Options.UseRegistry, so that a handler may still
    // change the options for this call.
    void Restore();
    void Save();

private:
    void RestoreFromRegistry();
    void RestoreFromIniFile();
    void SaveToRegistry();
    void SaveToIniFile();

    TNotifyEvent FOnSave;
    TNotifyEvent FOnRestore;
    TSimpleOptions FOptions;
};
