#pragma once

#include "core/util/Error.h"
#include "core/util/InternalError.h"

#include <utility>
#include <variant>

namespace vorn {

// A value or the error that kept it from being made.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        requireValue();
        return std::get<0>(v_);
    }
    const T& value() const& {
        requireValue();
        return std::get<0>(v_);
    }
    // By value: a reference into a temporary Result would dangle (in a range-for, say).
    T value() && {
        requireValue();
        return std::get<0>(std::move(v_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }

    const Error& error() const {
        if (ok()) throw InternalErrorException("Result: asked for the error of a success");
        return std::get<1>(v_);
    }

private:
    void requireValue() const {
        if (!ok())
            throw InternalErrorException("Result: asked for the value of a failure: " +
                                         std::get<1>(v_).toString().toStdString());
    }
    std::variant<T, Error> v_;
};

// Success with nothing to hand back, or an error.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const {
        if (!failed_) throw InternalErrorException("Result: asked for the error of a success");
        return error_;
    }

private:
    Error error_;
    bool failed_ = false;
};

using Status = Result<void>;

} // namespace vorn
