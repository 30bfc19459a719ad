#include "WebLink.h"

#include "WebBrowser.h"

#include <utility>

namespace platform {

TWebLink::TWebLink(QObject* parent) : QObject(parent) {}

bool TWebLink::OpenUrl() const {
    return platform::StartWebBrowser(Url_);
}

bool TWebLink::SendEMail() const {
    return platform::StartWebBrowser(MailAddress());
}

void TWebLink::OpenUrlAsync(TStartDone Done) {
    platform::StartWebBrowserAsync(Url_, this, std::move(Done));
}

void TWebLink::SendEMailAsync(TStartDone Done) {
    platform::StartWebBrowserAsync(MailAddress(), this, std::move(Done));
}

QString TWebLink::MailAddress() const {
    // The subject part is added even when empty: with both fields unset the result is
    // "mailto:?subject=".
    return QStringLiteral("mailto:") + EMail_ + QStringLiteral("?subject=") + EMailSubject_;
}

} // namespace platform
