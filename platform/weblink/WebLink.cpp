#include "WebLink.h"

#include "WebBrowser.h"

#include <utility>

namespace platform {

TWebLink::TWebLink(QObject* parent) : QObject(parent) {}

bool TWebLink::OpenUrl() const {
    return platform::StartWebBrowser(Url_, DesktopWait_);
}

bool TWebLink::SendEMail() const {
    return platform::StartWebBrowser(MailAddress(), DesktopWait_);
}

void TWebLink::OpenUrlAsync(TStartDone Done) {
    platform::StartWebBrowserAsync(Url_, this, std::move(Done), DesktopWait_);
}

void TWebLink::SendEMailAsync(TStartDone Done) {
    platform::StartWebBrowserAsync(MailAddress(), this, std::move(Done), DesktopWait_);
}

QString TWebLink::MailAddress() const {
    return QStringLiteral("mailto:") + EMail_ + QStringLiteral("?subject=") + EMailSubject_;
}

} // namespace platform
