#pragma once
// The link component: starts the user's web browser with a page or with a "mailto:" address.
// The browser is looked up the way Linux desktops expect ($BROWSER, the desktop's default web
// browser, x-www-browser) and started detached, with the address as a single argument and no
// shell in between, so no address or setting can turn into a command.

#include <QLabel>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <chrono>
#include <functional>
#include <optional>

namespace platform {

enum class TBrowserState { wlMaximized, wlNormal };

// How long the desktop is given to name its browser (xdg-settings is a shell script that asks
// it); past this, it counts as no answer. Tests may pass less.
inline constexpr std::chrono::milliseconds DefaultDesktopWait{5000};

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

// Split a command into words the way a POSIX shell quotes, with no expansion of any kind:
// blanks separate words, '...' is literal, "..." takes backslash before " \ $ ` and newline,
// and a backslash outside quotes takes the next character literally. An unterminated quote or
// a trailing backslash gives nullopt.
[[nodiscard]] std::optional<QStringList> SplitCommandWords(QStringView Command);

// Start the user's web browser with Address as its one address argument; true when a browser
// process was started.
[[nodiscard]] bool StartWebBrowser(const QString& Address,
                                   std::chrono::milliseconds DesktopWait = DefaultDesktopWait);

// StartWebBrowser without blocking: the desktop's answer is awaited in the event loop, and Done
// is called from it once the browser was started or could not be. Nothing is called once
// Context is destroyed.
void StartWebBrowserAsync(const QString& Address, QObject* Context,
                          std::function<void(bool Started)> Done,
                          std::chrono::milliseconds DesktopWait = DefaultDesktopWait);

// Lets Label tell assistive technologies that it is a link to Address: its role is a link, its
// name its text, its description the address, and its press action is the Space key that
// follows a focused link.
void AnnounceAsLink(QLabel* Label, const QString& Address);

} // namespace platform
