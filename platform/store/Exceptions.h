#pragma once
// The platform's exception classes. Every error the user may see is a std::exception whose
// what() is the message, so one handler can show them all.

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

// The base of the errors below, thrown itself where no narrower kind fits (an INI file that
// cannot be written, an option name or value that is not known).
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

class EInvalidCast : public Exception {
public:
    using Exception::Exception;
};

// Throws Error with Reason, what the system or a library said of it, nested
// (std::throw_with_nested): what() stays the program's own text, which is translated, and the
// reason follows it where the error is shown. Without a reason Error goes alone.
template <class E> [[noreturn]] void ThrowWithReason(E Error, const std::string& Reason) {
    if (Reason.empty()) {
        throw Error;
    }
    try {
        throw std::runtime_error(Reason);
    } catch (const std::runtime_error&) {
        std::throw_with_nested(std::move(Error));
    }
}

} // namespace platform
