/*
 * Stores and reads a gradient's values by key or in stream order. The keyed coder numbers keyless
 * values with one counter shared by writing and reading, so reading back needs a new coder built
 * from the written members.
 */
#include "widgets/GradientCoder.h"

#include <cmath>

namespace vorn::widgets {

void KeyedGradientCoder::encodeFloat(float value) {
    members_.insert(nextKeylessKey(), value);
}

void KeyedGradientCoder::encodeInt(int value, const QString& key) {
    members_.insert(key, value);
}

std::optional<float> KeyedGradientCoder::decodeFloat() {
    const QVariant value = members_.value(nextKeylessKey());
    bool ok = false;
    const float number = value.toFloat(&ok);
    // Infinities and NaN convert without error but would upset the sorting and interpolation of
    // stops, so they count as missing.
    if (!ok || !std::isfinite(number)) return std::nullopt;
    return number;
}

std::optional<int> KeyedGradientCoder::decodeInt(const QString& key) {
    bool ok = false;
    const int number = members_.value(key).toInt(&ok);
    if (!ok) return std::nullopt;
    return number;
}

std::optional<float> SequentialGradientCoder::decodeFloat() {
    float value = 0;
    stream_ >> value;
    // The stream keeps its first error, so later reads are refused too.
    if (stream_.status() != QDataStream::Ok) return std::nullopt;
    return value;
}

std::optional<int> SequentialGradientCoder::decodeInt(const QString&) {
    qint32 value = 0;
    stream_ >> value;
    if (stream_.status() != QDataStream::Ok) return std::nullopt;
    return value;
}

} // namespace vorn::widgets
