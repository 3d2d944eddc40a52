/*
 * Walks the tree of nested roots and supplies the default steps for opening, closing and
 * reporting. Upward walks follow containedByRoot() to the top container or the owning script, and
 * downward ones follow containedRootsArray() in order. The walks that keep a set of roots already
 * passed do so to end on a loop. Closing goes from the contained roots to the root's own cleanup
 * and only then forgets localFSPath. Failures come back as false and reach the log through the
 * owner's current run, if it has one.
 */
#include "core/model/Root.h"

#include "core/model/AbstractRunLog.h"
#include "core/model/RunScript.h"
#include "core/store/OrderedMembers.h"
#include "core/util/InternalError.h"
#include "core/util/LocalizedString.h"
#include "core/util/PathComponents.h"
#include "core/util/UniqueID.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

#include <sys/stat.h>

namespace vorn::model {

void Root::awakeFromInsert() {
    setValue(u"uuid", newUniqueID());
}

QString Root::name() const {
    const QString stored = value(u"name").toString();
    if (!stored.isEmpty()) return stored;
    if (const QString local = localFSPath(); !local.isEmpty()) return lastPathComponent(local);
    return lastPathComponent(lastSeenFSPath());
}

void Root::setLocalFSPath(const QString& path) {
    setValue(u"localFSPath", path.isEmpty() ? QVariant() : QVariant(path));
    // Clearing the path leaves lastSeenFSPath alone, so name() can still name a closed root.
    if (!path.isEmpty() && lastSeenFSPath() != path) setValue(u"lastSeenFSPath", path);
}

Root* Root::containedByRoot() const {
    return toOneAs<Root>(u"containedByRoot");
}

QList<Root*> Root::containedRootsArray() const {
    QList<Root*> roots;
    for (store::ManagedObject* o : store::ordered::sortedMembers(this, u"containedRoots"))
        if (auto* r = dynamic_cast<Root*>(o)) roots.append(r);
    return roots;
}

Root* Root::anyContainedRoot() const {
    const QList<Root*> contained = containedRootsArray();
    if (contained.isEmpty()) return nullptr;
    // Whoever asks follows the first roots down: in a damaged store they may come back here, and
    // then there is none to follow. A loop further down stops at the root it comes back to.
    QSet<const Root*> passed{this};
    for (const Root* next = contained.first(); next;) {
        // This test must precede the next one, because the set already holds this root. With A
        // holding B and B holding A, A gets none; with A holding B, B holding C and C holding B, A
        // still gets B.
        if (next == this) return nullptr;
        if (passed.contains(next)) break;
        passed.insert(next);
        const QList<Root*> below = next->containedRootsArray();
        next = below.isEmpty() ? nullptr : below.first();
    }
    return contained.first();
}

bool Root::hasAttribute(QStringView key) const {
    return entity().hasAttribute(key);
}

const Root* Root::topRoot() const {
    // Each container once: in a damaged store a root may contain itself.
    QSet<const Root*> passed{this};
    const Root* top = this;
    while (const Root* container = top->containedByRoot()) {
        // If A and B contain each other, the walk from A stops at B, the last root before the
        // repeat.
        if (passed.contains(container)) break;
        passed.insert(container);
        top = container;
    }
    return top;
}

RunScript* Root::owner() const {
    QSet<const Root*> passed;
    // Each root is asked for an owner before its container is, so the nearest owner wins.
    for (const Root* root = this; root && !passed.contains(root); root = root->containedByRoot()) {
        passed.insert(root);
        for (const char16_t* key : {u"archiveOwner", u"masterRootOwner", u"rootsOwner"})
            if (auto* script = root->toOneAs<RunScript>(key)) return script;
    }
    return nullptr;
}

QList<Root*> Root::leafRoots() const {
    QList<Root*> leaves;
    // Depth first, in order, each root once: a root that (in a damaged store) contains itself
    // adds nothing the second time.
    QSet<const Root*> reached{this};
    QList<Root*> pending{const_cast<Root*>(this)};
    while (!pending.isEmpty()) {
        Root* root = pending.takeFirst();
        const QList<Root*> contained = root->containedRootsArray();
        if (contained.isEmpty()) {
            leaves.append(root);
            continue;
        }
        qsizetype at = 0;
        for (Root* member : contained)
            if (!reached.contains(member)) {
                reached.insert(member);
                // Contained roots go to the front in their own order, ahead of roots still
                // waiting. If A holds a1 and a2 and stands before B, the list becomes a1, a2, B,
                // and the leaves come out in that order.
                pending.insert(at++, member);
            }
    }
    return leaves;
}

QString Root::leafName() const {
    const QList<Root*> leaves = leafRoots();
    // There may be no leaf at all: a root that contains only itself is neither a leaf nor followed
    // again.
    return leaves.isEmpty() ? QString() : leaves.first()->name();
}

QString Root::stringValue() const {
    return localizedString(QT_TRANSLATE_NOOP("Localizable", "No location defined"));
}

QString Root::completePath() const {
    return QString();
}

bool Root::runOnMountActive() const {
    return false;
}

void Root::setRunOnMountActive(bool) {}

QString Root::runOnMountString() const {
    return localizedString(QT_TRANSLATE_NOOP("Localizable", "No location defined"));
}

QVariant Root::detailsWhichRootValue() const {
    const Root* top = topRoot();
    // Only the outermost root is examined, so anything nested in an archive is reported as the
    // archive.
    if (top->toOne(u"archiveOwner")) return QStringLiteral("Archive");
    const RunScript* script = top->owner();
    if (!script) return {};
    const qsizetype index = script->rootsArray().indexOf(const_cast<Root*>(top));
    // A script may own the top root without listing it in rootsArray(). The -1 must not reach the
    // cast, which would make it a huge index.
    if (index < 0) return {};
    return QVariant::fromValue<uint>(uint(index));
}

bool Root::open() {
    // Each kind of root that gets opened has to override open().
    throw InternalErrorException("-[Root open] called; this class is abstract");
}

// Stops at the first root that fails, leaving later ones untried. Those already opened are not
// closed here.
bool Root::openChildren() {
    for (Root* root : containedRootsArray())
        if (!root->open()) return false;
    return true;
}

bool Root::close() {
    // The order matters: cleanup is skipped when a contained root fails to close, and localFSPath
    // is kept on either failure.
    if (!closeChildren() || !closeCleanup()) return false;
    setLocalFSPath(QString());
    return true;
}

bool Root::closeChildren() {
    for (Root* root : containedRootsArray())
        if (!root->close()) return false;
    return true;
}

bool Root::closeCleanup() {
    return true;
}

Status Root::checkFileSystemObject() {
    struct stat st;
    // stat follows symbolic links, so a link whose target is gone counts as unreachable.
    if (stat(QFile::encodeName(localFSPath()).constData(), &st) != 0)
        return Error::fromErrno(QStringLiteral("A735B1D7-47CE-480F-80AE-917383C84CC2"),
                                QStringLiteral("Couldn't reach %1").arg(localFSPath()));
    return {};
}

QVariantMap Root::withRootDetail(QVariantMap details) const {
    if (const QVariant which = detailsWhichRootValue(); which.isValid())
        details.insert(rootDetail::kRoot, which);
    return details;
}

// Without an owner or a current run log the event is dropped, but the answer is still false.
bool Root::reportRunProblem(int code, const std::optional<Error>& error,
                            const QVariantMap& details) const {
    if (const RunScript* script = owner())
        if (AbstractRunLog* log = script->currentRunLog())
            log->logGlobalEvent(code, error, details);
    return false;
}

void Root::showStatus(const QString& text) const {
    if (RunScript* script = owner()) script->setCurrentItemPath(text);
}

void recursivelyTraverseRootSettingValueForKey(Root* root, const QVariant& value,
                                               const QString& key) {
    if (!root) return;
    QSet<const Root*> reached{root};
    QList<Root*> pending{root};
    while (!pending.isEmpty()) {
        Root* next = pending.takeFirst();
        // A root without the key is passed over, yet the roots it contains are still visited. The
        // key is checked before value() is asked for it.
        if ((next->entity().hasAttribute(key) || next->entity().hasRelationship(key)) &&
            next->value(key) != value)
            next->setValue(key, value);
        qsizetype at = 0;
        for (Root* contained : next->containedRootsArray())
            if (!reached.contains(contained)) {
                reached.insert(contained);
                pending.insert(at++, contained);
            }
    }
}

} // namespace vorn::model
