#pragma once

#include "core/util/Result.h"

#include <QList>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace vorn::daemon {

// One registered store: the path as it was registered (not resolved) and the user who
// registered it, whose file it must stay; no owner when the owners' file doesn't name it.
struct KnownStore {
    QString path;
    std::optional<uid_t> owner;
};

// The registered store paths of a folder: "Known Stores", a property list holding one array of
// strings in the order of registration, and beside it "Known Store Owners", a dictionary from
// each path to the uid that registered it. Both are read afresh on every use and replaced
// atomically.
class KnownStores {
public:
    explicit KnownStores(QString folder) : folder_(std::move(folder)) {}

    QString storesFilePath() const;
    QString ownersFilePath() const;

    // The entries in order; none when there is no "Known Stores" file yet. A file that can't be
    // read or isn't such a list fails.
    Result<QList<KnownStore>> read() const;

    // Appends the path unless it is there already as the same string (then: false). An
    // unreadable list is started afresh, as a missing one.
    Result<bool> add(const QString& path, uid_t owner) const;

private:
    QString folder_;
};

} // namespace vorn::daemon
