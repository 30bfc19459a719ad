#include "VirtualDisplay.h"

#include <QStandardPaths>
#include <csignal>

namespace scxtest {

VirtualDisplay::VirtualDisplay(const QStringList& Extra) {
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (server.isEmpty()) {
        return;
    }
    // The server writes the number it chose to standard output once it takes connections.
    Server_.start(server, QStringList{"-displayfd", "1", "-reset", "-nolisten", "tcp"} + Extra);
    if (Server_.waitForReadyRead(20000)) {
        Name = ":" + QString::fromLatin1(Server_.readLine()).trimmed();
    }
}

VirtualDisplay::~VirtualDisplay() {
    Stop();
}

void VirtualDisplay::Stop() {
    Server_.kill();
    Server_.waitForFinished();
}

void VirtualDisplay::Freeze() {
    // Without a server its pid reads 0, and kill(0) would stop this whole process group.
    if (const qint64 pid = Server_.processId(); pid > 0) {
        ::kill(static_cast<pid_t>(pid), SIGSTOP);
    }
}

} // namespace scxtest
