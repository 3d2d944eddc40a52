#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace vorn::widgets {

// Why a gradient refused: the kind of refusal ("NSRangeException",
// "NSInvalidArchiveOperationException") and its reason, worded as the gradient's callers know
// them.
struct GradientRefusal {
    QString name;
    QString reason;
};

// A gradient's answer: a value, or the refusal that stands in its place. Reads like an optional.
template <typename T>
class GradientAnswer {
public:
    GradientAnswer(T value) : value_(std::move(value)) {}
    GradientAnswer(GradientRefusal refusal) : refusal_(std::move(refusal)) {}

    bool has_value() const { return value_.has_value(); }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }
    // Empty when there is a value.
    const GradientRefusal& refusal() const { return refusal_; }

private:
    std::optional<T> value_;
    GradientRefusal refusal_;
};

} // namespace vorn::widgets
