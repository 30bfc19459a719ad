#pragma once
// The platform's exception classes. Every error the user may see is a std::exception whose
// what() is the message, so one handler can show them all.

#include <stdexcept>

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

} // namespace platform
