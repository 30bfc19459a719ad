#pragma once
// The busy cursor that a long wait for a settings store shows.

#include "BusyWait.h"

namespace platform {

// While it lives, a wait that lasts shows the busy cursor until it is over: on the GUI thread of
// a program with windows, the only one that has a cursor to show.
class TBusyCursor {
public:
    TBusyCursor();

private:
    TBusyFeedback Feedback_;
};

} // namespace platform
