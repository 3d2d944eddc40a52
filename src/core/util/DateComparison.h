#pragma once

#include <QDateTime>

namespace vorn {

// A date as decisions compare it: its instant to the millisecond, or none. It orders, equals
// and compares with slop exactly as the QDateTime it stands for, without making one: a scan
// compares the dates of every item.
class ComparedDate {
public:
    // None, as QDateTime() is.
    ComparedDate() = default;
    // Taken as it stands: any date, in any time zone or offset.
    ComparedDate(const QDateTime& date) // NOLINT: implicit, so QDateTimes compare as before
        : msecs_(date.isValid() ? date.toMSecsSinceEpoch() : 0), valid_(date.isValid()) {}
    static ComparedDate fromMSecsSinceEpoch(qint64 msecs) {
        ComparedDate date;
        date.msecs_ = msecs;
        date.valid_ = true;
        return date;
    }

    bool isValid() const { return valid_; }
    // The instant in UTC; none gives QDateTime().
    QDateTime toDateTime() const;

    // As QDateTime's: equal when both are none or the same instant; none comes before any date.
    friend bool operator==(const ComparedDate& a, const ComparedDate& b) {
        return a.valid_ == b.valid_ && (!a.valid_ || a.msecs_ == b.msecs_);
    }
    friend bool operator<(const ComparedDate& a, const ComparedDate& b) {
        if (!a.valid_) return b.valid_;
        return b.valid_ && a.msecs_ < b.msecs_;
    }
    friend bool operator>(const ComparedDate& a, const ComparedDate& b) { return b < a; }

private:
    friend int compareWithSlop(const ComparedDate& date, const ComparedDate& other,
                               quint64 slopSeconds);
    qint64 msecs_ = 0;
    bool valid_ = false;
};

// Dates at most slopSeconds apart count as the same; otherwise the ordinary order.
// Answers -1, 0 or 1.
int compareWithSlop(const ComparedDate& date, const ComparedDate& other, quint64 slopSeconds);

} // namespace vorn
