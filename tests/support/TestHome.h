#pragma once
// The environment every test process runs in: a private HOME and XDG folders, the offscreen
// platform for the suites and programs that use one, and the C locale's English texts.

namespace scxtest {

// Made before the tests run and removed, with all in it, once they are done.
class TThrowawayHome {
public:
    TThrowawayHome();
    ~TThrowawayHome();
    TThrowawayHome(const TThrowawayHome&) = delete;
    TThrowawayHome& operator=(const TThrowawayHome&) = delete;
};

} // namespace scxtest
