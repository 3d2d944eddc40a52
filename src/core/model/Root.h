#pragma once

#include "core/store/ManagedObject.h"
#include "core/util/Error.h"
#include "core/util/Result.h"

#include <optional>

namespace vorn::model {

class RunScript;

// The keys of the details a root gives with the events it reports.
namespace rootDetail {
inline const QString kRoot = QStringLiteral("Root");
inline const QString kPaths = QStringLiteral("Paths");
inline const QString kPath = QStringLiteral("Path");
inline const QString kVolumeUUID = QStringLiteral("Volume UUID");
inline const QString kURLString = QStringLiteral("URLString");
inline const QString kProcessName = QStringLiteral("Process Name");
inline const QString kInternalErrorID = QStringLiteral("Internal Error ID");
} // namespace rootDetail

// Names of the files that, at the top of an open volume, ask for the volume to be unmounted
// (or ejected) after the run even when the run did not mount it.
inline const QString kUnmountMarkerName = QStringLiteral(".vornunmountme");
inline const QString kEjectMarkerName = QStringLiteral(".vornejectme");

// One side of a script: a folder, a volume, a disk image, a network volume or a list of
// folders. A bare Root is unset. Roots nest; only the innermost ones (the leaf roots) are
// synchronised.
//
// Opening and closing: open() of a kind locates (and mounts) the root, sets localFSPath and
// then calls openChildren(); close() runs closeChildren(), then closeCleanup(), then forgets
// localFSPath. A failure is reported to the owner's current run as a global entry and answered
// with false. The engine registers subclasses of the kinds that override the virtual hooks
// (the recursion, the file-system object of a leaf) with its own.
class Root : public store::ManagedObject {
public:
    QString uuid() const { return value(u"uuid").toString(); }
    // The stored name, else the last component of localFSPath, else of lastSeenFSPath.
    QString name() const;
    void setName(const QString& name) { setValue(u"name", name); }
    double order() const { return value(u"order").toDouble(); }
    bool encrypted() const { return value(u"encrypted").toBool(); }

    // Where the root is reachable now; empty while it is closed.
    QString localFSPath() const { return value(u"localFSPath").toString(); }
    // Stores the path; a non-empty one is also kept as lastSeenFSPath.
    void setLocalFSPath(const QString& path);
    QString lastSeenFSPath() const { return value(u"lastSeenFSPath").toString(); }

    Root* containedByRoot() const;
    // The roots this one contains, by "order".
    QList<Root*> containedRootsArray() const;
    // The first contained root by "order": the one that stands for all where any one will do.
    // None when following the first roots down comes back to this one (a damaged store).
    Root* anyContainedRoot() const;
    bool hasAttribute(QStringView key) const;

    // The owning script: archive owner, else master-root owner, else roots owner, else the
    // containing root's owner. These walks pass each root once, so a root that (in a damaged
    // store) contains itself ends them; ObjectLoops.h finds such a root.
    RunScript* owner() const;
    // The innermost roots: itself without contained roots, else theirs (each once).
    QList<Root*> leafRoots() const;
    // The outermost container, itself when nothing contains it.
    const Root* topRoot() const;
    QString leafName() const;

    // Display texts.
    virtual QString stringValue() const;
    virtual QString completePath() const;
    virtual bool runOnMountActive() const;
    virtual void setRunOnMountActive(bool active);
    virtual QString runOnMountString() const;

    // "Root" detail of the events of a run: "Archive" for the archive or anything inside it,
    // else the index of the top-level root among its script's roots; null for a root of no
    // script.
    QVariant detailsWhichRootValue() const;

    // Opening and closing.
    virtual bool open();
    virtual bool openChildren();
    virtual bool close();
    virtual bool closeChildren();
    virtual bool closeCleanup();
    // Whether the leaf's localFSPath can be reached as a file-system object.
    virtual Status checkFileSystemObject();

protected:
    void awakeFromInsert() override;

    // Adds a global entry with the event to the owner's current run. Answers false, so a
    // failing step can return it.
    bool reportRunProblem(int code, const std::optional<Error>& error = std::nullopt,
                          const QVariantMap& details = {}) const;
    // The details with "Root" naming this root (left out for a root of no script).
    QVariantMap withRootDetail(QVariantMap details = {}) const;
    // The owner's status text (its current item path) while the root mounts or unmounts.
    void showStatus(const QString& text) const;
};

// Sets key to value on the root and, depth first, on every root it contains, wherever the
// root's entity has that key and the value differs.
void recursivelyTraverseRootSettingValueForKey(Root* root, const QVariant& value,
                                               const QString& key);

} // namespace vorn::model
