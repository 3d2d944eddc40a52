#pragma once

#include <stdexcept>
#include <string>

namespace vorn {

// Raised for programming errors: a state the code must never reach.
class InternalErrorException : public std::logic_error {
public:
    static constexpr const char* kName = "VornInternalErrorException";
    explicit InternalErrorException(const std::string& reason) : std::logic_error(reason) {}
};

[[noreturn]] void failAssertion(const char* expression, const char* file, int line,
                                const std::string& message);

} // namespace vorn

// An inconsistent state: logs the source file and message, then raises.
#define VORN_ASSERT(condition, message)                                                            \
    do {                                                                                           \
        if (!(condition)) ::vorn::failAssertion(#condition, __FILE__, __LINE__, (message));        \
    } while (0)
