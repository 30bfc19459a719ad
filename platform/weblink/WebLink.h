#pragma once
// The link component: starts the user's web browser with a page or with a "mailto:" address
// (see WebBrowser.h for how the browser is found and started).

#include "WebBrowser.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

namespace platform {

enum class TBrowserState { wlMaximized, wlNormal };

class TWebLink : public QObject {
    Q_OBJECT

public:
    explicit TWebLink(QObject* parent = nullptr);

    [[nodiscard]] const QString& Url() const { return Url_; }
    [[nodiscard]] const QString& EMail() const { return EMail_; }
    [[nodiscard]] const QString& EMailSubject() const { return EMailSubject_; }
    [[nodiscard]] TBrowserState BrowserState() const { return BrowserState_; }
    void SetUrl(const QString& Value) { Url_ = Value; }
    void SetEMail(const QString& Value) { EMail_ = Value; }
    void SetEMailSubject(const QString& Value) { EMailSubject_ = Value; }
    void SetBrowserState(TBrowserState Value) { BrowserState_ = Value; }
    [[nodiscard]] std::chrono::milliseconds DesktopWait() const { return DesktopWait_; }
    void SetDesktopWait(std::chrono::milliseconds Value) { DesktopWait_ = Value; }

    // Start the browser with Url; true when the browser process was started.
    [[nodiscard]] bool OpenUrl() const;
    // Start the browser (not a mail program) with "mailto:" EMail "?subject=" EMailSubject, the
    // subject as written; true when the browser process was started.
    [[nodiscard]] bool SendEMail() const;

    // The same, without waiting on the desktop: the event loop goes on while the browser is
    // looked up, and Done gets the result from it. A lookup still running when the link is
    // destroyed ends with it, and Done is not called.
    using TStartDone = std::function<void(bool Started)>;
    void OpenUrlAsync(TStartDone Done);
    void SendEMailAsync(TStartDone Done);

private:
    QString Url_;
    QString EMail_;
    QString EMailSubject_;
    // Kept for the dialog's settings only: there is no portable way to ask an arbitrary browser
    // for a maximized or normal window, so nothing extra is passed on its command line.
    TBrowserState BrowserState_ = TBrowserState::wlNormal;
    std::chrono::milliseconds DesktopWait_ = DefaultDesktopWait;

    [[nodiscard]] QString MailAddress() const;
};

} // namespace platform
