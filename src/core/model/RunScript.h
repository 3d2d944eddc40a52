#pragma once

#include "core/model/Script.h"
#include "core/util/Result.h"

namespace vorn::model {

class Root;

// A script that synchronises its roots, or backs up its master root onto the others.
class RunScript : public Script {
public:
    // The roots in "order".
    QList<Root*> rootsArray() const;
    // Set only for a backup: the source. None means two-way synchronisation.
    Root* masterRoot() const;
    Root* archive() const;

    std::optional<QSet<QString>> volumesNeededForAutostart() const override;

    // "Catalogs/<uuid>" beside the store file; the folder is made 0700 and given the store
    // file's owner. Refused when the script's uuid is not a canonical UUID.
    Result<QString> catalogStoragePath();
    // Deletes the catalog file (a missing file is no failure).
    virtual Status clearCatalog();
    // Whether the choices of this script need the catalog of the previous run.
    bool needCatalog() const;
    // Removes the archive subfolders (and zipped ones) older than the settings' age, counted
    // from the start of today.
    void deleteOldArchives() const;
    // The same against a given "now" (tests and callers that already hold the time).
    void deleteOldArchives(const QDateTime& now) const;

private:
    QString catalogStoragePath_;
};

// True for a name made only of digits, hyphens, full stops and spaces, less a ".zip": the
// dated names the run gives archive subfolders ("2023-01-05 10.15.00", "2023-01-05-2") and any
// other date a user may have written ("1999 12 31", "19991231"), as a folder or zipped. A name
// with a letter anywhere else is never one.
bool isArchiveFolderName(const QString& name);

} // namespace vorn::model
