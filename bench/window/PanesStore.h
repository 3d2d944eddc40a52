#pragma once

#include <QDateTime>
#include <QString>

namespace vorn::bench {

// A script store as a long-used application has it: `scripts` run scripts over two folders,
// each with a weekly schedule that is switched on and `runs` finished runs a day apart (every
// 20th with warnings, every 100th with errors, every 250th failed). Written once through the
// store's own code and kept beside this program, keyed by its counts, for later runs.
class PanesStore {
public:
    PanesStore(int scripts, int runs);

    // The kept store; empty when it couldn't be written.
    QString path() const { return path_; }
    // The moment before the first run: the summary counts every run since then.
    static QDateTime firstRunStart();
    // The seconds writing it took this time; 0 when the kept one was used.
    double writeSeconds() const { return writeSeconds_; }

private:
    QString path_;
    double writeSeconds_ = 0;
};

} // namespace vorn::bench
