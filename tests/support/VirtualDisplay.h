#pragma once
// An X server of the test's own, for runs in which a window really shows. It picks a free
// display number itself (-displayfd), so suites side by side never meet, and like the one
// xvfb-run starts it resets whenever its last client leaves.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace scxtest {

class VirtualDisplay {
public:
    // Extra goes to the server's command line (a second screen, say).
    explicit VirtualDisplay(const QStringList& Extra = {"-screen", "0", "1024x768x24"});
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Ends the server, as a logout does.
    void Stop();
    // A stopped server still takes connections, and never answers them.
    void Freeze();

    QString Name; // ":N"; empty without Xvfb or when it did not start

private:
    QProcess Server_;
};

} // namespace scxtest
