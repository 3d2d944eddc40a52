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
    return contained.isEmpty() ? nullptr : contained.first();
}

bool Root::hasAttribute(QStringView key) const {
    return entity().hasAttribute(key);
}

RunScript* Root::owner() const {
    for (const char16_t* key : {u"archiveOwner", u"masterRootOwner", u"rootsOwner"})
        if (auto* script = toOneAs<RunScript>(key)) return script;
    const Root* container = containedByRoot();
    return container ? container->owner() : nullptr;
}

QList<Root*> Root::leafRoots() const {
    const QList<Root*> contained = containedRootsArray();
    if (contained.isEmpty()) return {const_cast<Root*>(this)};
    QList<Root*> leaves;
    for (const Root* root : contained)
        for (Root* leaf : root->leafRoots())
            if (!leaves.contains(leaf)) leaves.append(leaf);
    return leaves;
}

QString Root::leafName() const {
    const QList<Root*> leaves = leafRoots();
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
    const Root* top = this;
    while (const Root* container = top->containedByRoot())
        top = container;
    if (top->toOne(u"archiveOwner")) return QStringLiteral("Archive");
    const RunScript* script = top->owner();
    if (!script) return {};
    const qsizetype index = script->rootsArray().indexOf(const_cast<Root*>(top));
    if (index < 0) return {};
    return QVariant::fromValue<uint>(uint(index));
}

bool Root::open() {
    throw InternalErrorException("-[Root open] called; this class is abstract");
}

bool Root::openChildren() {
    for (Root* root : containedRootsArray())
        if (!root->open()) return false;
    return true;
}

bool Root::close() {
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
    if ((root->entity().hasAttribute(key) || root->entity().hasRelationship(key)) &&
        root->value(key) != value)
        root->setValue(key, value);
    for (Root* contained : root->containedRootsArray())
        recursivelyTraverseRootSettingValueForKey(contained, value, key);
}

} // namespace vorn::model
