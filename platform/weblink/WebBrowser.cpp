#include "WebBrowser.h"

#include "BrowserDiscovery.h"

#include <QProcess>

namespace platform {

bool StartWebBrowser(const QString& Address, std::chrono::milliseconds DesktopWait) {
    if (StartFromBrowserVariable(Address)) {
        return true;
    }
    QProcess query;
    if (StartXdgSettingsQuery(query)) {
        if (query.waitForFinished(static_cast<int>(DesktopWait.count()))) {
            if (const auto words = DefaultBrowserCommand(query, Address);
                words && StartDetached(*words)) {
                return true;
            }
        } else {
            query.kill();
            query.waitForFinished(XdgSettingsTimeoutMs);
        }
    }
    return StartLastResort(Address);
}

} // namespace platform
