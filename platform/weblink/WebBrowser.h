#pragma once
// Starting the user's web browser with an address, found as BrowserDiscovery.h says.

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

namespace platform {

// How long the desktop is given to name its browser (xdg-settings is a shell script that asks
// it); past this, it counts as no answer. Tests may pass less.
inline constexpr std::chrono::milliseconds DefaultDesktopWait{5000};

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

} // namespace platform
