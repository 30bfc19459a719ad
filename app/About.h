#pragma once

#include "WebLink.h"
#include "ui_AboutBox.h"

#include <QDialog>

// The About dialog. Created hidden at start-up; the same instance serves every showing.
class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);

    void OKButtonClick();
    void StaticText3Click();
    void StaticText4Click();

protected:
    void showEvent(QShowEvent* Event) override;
    bool event(QEvent* Event) override;
    bool nativeEvent(const QByteArray& EventType, void* Message, qintptr* Result) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    Ui::TAboutBox ui;
    // Before the children, whose adding the dialog's events see.
    bool CentreWhenFramed_ = false;
    QPoint Centred_; // where the showing put the client area before it had a frame
    platform::TWebLink WebLink_{this};
    bool MailPending_ = false;
    bool HomePagePending_ = false;
    QColor LinkInk_; // the links' colour as the form describes it

    // Centred on the main window's screen.
    void Centre();
    // The frame the window manager has put around the dialog: none yet before it has framed it
    // first, and the last showing's while hidden.
    [[nodiscard]] QMargins FrameMargins() const;
    // The frame as the window holds it now: none while hidden or not yet framed.
    [[nodiscard]] QMargins WindowMargins() const;
    // A showing put the dialog where it was before its frame was known: centred again with it.
    void CentreOnceFramed();

    // The links keep their blue where it reads on the dialog's background, and take a lighter
    // one on a dark desktop.
    void ColourLinks();

    // A link failed to start the browser: say so, over the dialog, which stays open.
    void ShowLinkFailure(const QString& Text);
};
