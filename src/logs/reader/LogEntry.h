#pragma once

#include <QIcon>
#include <QList>
#include <QString>

#include <cstdint>

namespace vorn::logs {

// A plain node for a hand-made log layout: a name and an icon over two arrays of nodes, all of
// it shown while nothing filters it. It offers no menu, and its two lines are fixed texts.
class LogEntry {
public:
    QString name;
    QIcon icon;
    QList<LogEntry*> children;
    QList<LogEntry*> filteredChildren;
    bool matchesFiltering = true;

    QString line1Text() const;
    QString line2Text() const;
    bool hasMenu() const { return false; }
    // A filter leaves the entry as it is: it answers whether the entry shows.
    bool filterWithFlags(std::uint16_t flags) const;
};

} // namespace vorn::logs
