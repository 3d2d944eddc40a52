#pragma once

#include "core/util/Error.h"
#include "core/util/InternalError.h"

#include <optional>
#include <utility>

namespace vorn::ipc {

// The answer of a call to another process. A failed call still has a value: the type's default,
// so a caller that only needs "nothing" from a vanished peer can go on; error() tells why.
template <typename T> class [[nodiscard]] Reply {
public:
    Reply(T value) : value_(std::move(value)) {}
    Reply(Error error) : value_{}, error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return value_; }
    T&& value() && { return std::move(value_); }

    const Error& error() const {
        if (!error_) throw InternalErrorException("Reply: asked for the error of a success");
        return *error_;
    }

private:
    T value_;
    std::optional<Error> error_;
};

} // namespace vorn::ipc
