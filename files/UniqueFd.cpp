/*
 * Closes a descriptor when its owner is destroyed or takes over another's.
 */
#include "UniqueFd.h"

#include <unistd.h>

namespace files {

UniqueFd& UniqueFd::operator=(UniqueFd&& Other) noexcept {
    // Without this check a self-move would close the descriptor yet keep its number.
    if (this != &Other) {
        if (Fd_ >= 0) {
            ::close(Fd_);
        }
        Fd_ = std::exchange(Other.Fd_, -1);
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (Fd_ >= 0) {
        ::close(Fd_);
    }
}

} // namespace files
