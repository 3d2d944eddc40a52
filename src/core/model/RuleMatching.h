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

    // Groups nested deeper than any real rule: a damaged store's criteria that contain
    // themselves. A group entered that deep reports the fault and doesn't match.
    static constexpr int kDeepestGroups = 512;
    // Entered while a group asks its members; false (with the fault reported) past the limit.
    bool enterGroup();
    void leaveGroup() { --groupDepth_; }

private:
    int groupDepth_ = 0;
    Clock now_;
    QSet<QString> seen_;
    QStringList reported_;
};

} // namespace vorn::model
