#pragma once

#include <QDialog>

// The About dialog. Created hidden at start-up; the same instance serves every showing.
class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);
};
