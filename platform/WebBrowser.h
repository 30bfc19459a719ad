#pragma once
// Starting the user's web browser with an address, found as BrowserDiscovery.h says.

#include <QObject>
#include <QString>
#include <functional>

namespace platform {

// Start the user's web browser with Address as its one address argument; true when a browser
// process was started.
[[nodiscard]] bool StartWebBrowser(const QString& Address);

// StartWebBrowser without blocking: the desktop's answer is awaited in the event loop, and Done
// is called from it once the browser was started or could not be. Nothing is called once
// Context is destroyed.
void StartWebBrowserAsync(const QString& Address, QObject* Context,
                          std::function<void(bool Started)> Done);

} // namespace platform
