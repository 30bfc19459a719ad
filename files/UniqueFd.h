#pragma once
// The one owner of a file descriptor in the program.

#include <utility>

namespace files {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int Fd) : Fd_(Fd) {}
    UniqueFd(UniqueFd&& Other) noexcept : Fd_(std::exchange(Other.Fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& Other) noexcept;
    ~UniqueFd();
    [[nodiscard]] int Get() const { return Fd_; }
    // Hands the descriptor to whatever closes it from now on (a stream made on it).
    [[nodiscard]] int Release() { return std::exchange(Fd_, -1); }
    [[nodiscard]] explicit operator bool() const { return Fd_ >= 0; }

private:
    int Fd_ = -1;
};

} // namespace files
