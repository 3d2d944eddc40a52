/*
 * Sorts a detail by its variant type: four integer types and double give a checked index or
 * Damaged, other types the archive.
 */
#include "logs/reader/RootDetail.h"

#include <cmath>
#include <limits>

namespace vorn::logs {

namespace {
constexpr qint64 kLastIndex = std::numeric_limits<int>::max() - 1;

RootDetail index(qint64 value) {
    if (value < 0 || value > kLastIndex) return {RootDetail::Kind::Damaged, 0};
    return {RootDetail::Kind::Index, int(value)};
}
} // namespace

RootDetail rootDetail(const QVariant& detail) {
    switch (detail.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return index(detail.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const qulonglong value = detail.toULongLong();
        // Compared while unsigned, so no large value wraps negative in the cast.
        return value > qulonglong(kLastIndex) ? RootDetail{RootDetail::Kind::Damaged, 0}
                                              : index(qint64(value));
    }
    case QMetaType::Double: {
        const double value = detail.toDouble();
        // Negated so that NaN fails too; 2.0 gives index 2, 2.5 is Damaged.
        if (!(value >= 0 && value <= double(kLastIndex)) || std::trunc(value) != value)
            return {RootDetail::Kind::Damaged, 0};
        return index(qint64(value));
    }
    default:
        // Text such as "3" isn't converted and ends here.
        return {};
    }
}

} // namespace vorn::logs
