#pragma once

#include "app/roots/FreshLooks.h"
#include "app/roots/WorkspaceIcons.h"

#include <QObject>

#include <functional>
#include <optional>

namespace vorn::app {

// What the windows know of the places their rows and wells show, looked at off the window's
// thread: a root on a network volume that stopped answering would otherwise hold the window
// each time its row is drawn. A place nobody looked at yet is unknown, and is looked at then;
// an answer stands for kFreshMs, after which the next ask looks again while the old answer
// still stands. A look that never ends leaves its place unknown, never the window waiting.
class PlaceLooks : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kFreshMs = 2000;
    using Look = std::function<PlaceKind(const QString& path)>;

    // The one the windows share.
    static PlaceLooks& shared();

    explicit PlaceLooks(Look look = &lookAtPlace, QObject* parent = nullptr);
    ~PlaceLooks() override;

    // The last answer for the path, or nothing before the first.
    std::optional<PlaceKind> place(const QString& path);
    // Looks with this from now on, everything known forgotten; looks under way still answer.
    void setLook(Look look);

signals:
    // A look brought a new answer for the path.
    void placeSeen(const QString& path);

private:
    FreshLooks<QString, PlaceKind> looks_;
};

} // namespace vorn::app
