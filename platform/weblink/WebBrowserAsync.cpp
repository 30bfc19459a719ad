#include "BrowserDiscovery.h"
#include "WebBrowser.h"

#include <QProcess>
#include <QTimer>
#include <QVariant>

namespace platform {

void StartWebBrowserAsync(const QString& Address, QObject* Context,
                          std::function<void(bool Started)> Done,
                          std::chrono::milliseconds DesktopWait) {
    const auto finish = [Context, Done](bool Started) {
        QMetaObject::invokeMethod(
            Context, [Done, Started] { Done(Started); }, Qt::QueuedConnection);
    };
    if (StartFromBrowserVariable(Address)) {
        return finish(true);
    }
    // Asking the desktop runs a shell script that may take its time or hang: its answer is
    // taken as it comes, and the caller's window goes on meanwhile. The query lives with
    // Context, so a closed window ends it.
    auto* query = new QProcess(Context);
    const auto answered = [query, Address, finish](bool Finished) {
        if (query->property("answered").toBool()) {
            return;
        }
        query->setProperty("answered", true);
        query->deleteLater();
        if (Finished) {
            if (const auto words = DefaultBrowserCommand(*query, Address);
                words && StartDetached(*words)) {
                return finish(true);
            }
        } else {
            query->kill();
            query->waitForFinished(XdgSettingsTimeoutMs);
        }
        finish(StartLastResort(Address));
    };
    QObject::connect(Context, &QObject::destroyed, query, [query] {
        // Killed, the query finishes; that end is no answer to act on.
        query->setProperty("answered", true);
        query->kill();
        query->waitForFinished(XdgSettingsTimeoutMs);
    });
    QObject::connect(query, &QProcess::finished, query, [answered] { answered(true); });
    QObject::connect(query, &QProcess::errorOccurred, query, [answered](QProcess::ProcessError E) {
        if (E == QProcess::FailedToStart) {
            answered(false);
        }
    });
    auto* timeout = new QTimer(query);
    timeout->setSingleShot(true);
    QObject::connect(timeout, &QTimer::timeout, query, [answered] { answered(false); });
    if (!StartXdgSettingsQuery(*query)) {
        answered(false);
        return;
    }
    timeout->start(DesktopWait);
}

} // namespace platform
