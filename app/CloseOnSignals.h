#pragma once
// SIGTERM, SIGHUP and SIGINT end the window the way its Close button does, so that a logout, a
// closed terminal or Ctrl+C store the settings and remove the temporary files like any close.

#include "UniqueFd.h"

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

// While it lives, the three signals run Close in the event loop. The handler itself only writes
// the signal's number to a pipe, which is all a signal handler may safely do; the event loop
// reads it. Only one may live at a time; the default handlers come back with its end. Where no
// pipe can be had the signals keep their default handlers.
class TCloseOnSignals : public QObject {
    Q_OBJECT

public:
    explicit TCloseOnSignals(std::function<void()> Close);
    ~TCloseOnSignals() override;
    TCloseOnSignals(const TCloseOnSignals&) = delete;
    TCloseOnSignals& operator=(const TCloseOnSignals&) = delete;

private:
    void Take();

    std::function<void()> Close_;
    files::UniqueFd ReadEnd_;
    files::UniqueFd WriteEnd_;
    std::unique_ptr<QSocketNotifier> Notifier_;
};
