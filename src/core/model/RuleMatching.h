#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace vorn::model {

// What stays the same while one run asks its rules: the clock that date criteria read "now"
// from, and the faults of stored criteria already reported.
class RuleMatching {
public:
    using Clock = std::function<QDateTime()>;

    // Reads the system clock.
    RuleMatching();
    explicit RuleMatching(Clock now);

    QDateTime now() const { return now_(); }

    // A stored criterion that can't be evaluated (a relation or unit that doesn't fit it). It
    // comes from a file, so it never ends a run: the criterion doesn't match, and each distinct
    // fault is logged once per run.
    void reportStoredFault(const QString& message);
    // The faults logged so far, in the order they were first met.
    const QStringList& reportedFaults() const { return reported_; }

private:
    Clock now_;
    QSet<QString> seen_;
    QStringList reported_;
};

} // namespace vorn::model
