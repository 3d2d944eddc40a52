#include "engine/run/EngineRunScript.h"

#include "core/codes/EventCodes.h"
#include "core/fs/AttributeSwitches.h"
#include "core/model/Root.h"
#include "core/model/Settings.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/Log.h"
#include "core/util/UserDefaults.h"
#include "engine/catalog/RootsFingerprint.h"
#include "engine/rootengines/RootEngine.h"
#include "engine/roots/MalformedRootText.h"
#include "engine/run/PathNesting.h"
#include "engine/run/RootRunSteps.h"
#include "engine/run/RunAsUser.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <unistd.h>
#include <unordered_map>

namespace vorn::engine {

namespace {

const QString kNoNestingCheckMarker = QStringLiteral("Don'tCheckForNesting");
const QString kAbstractRootEntity = QStringLiteral("Root");
const QString kArchiveRootValue = QStringLiteral("Archive");

bool isUnset(const model::Root* root) {
    return !root || root->entityName() == kAbstractRootEntity;
}

bool folderIsEmpty(const QString& path) {
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                              QDir::NoDotAndDotDot);
}

// The attribute code obeys the script's own switches; a value the user set in the defaults still
// wins.
void registerAttributeSwitchesOf(const model::Settings* settings) {
    fs::AttributeSwitches switches;
    if (settings) {
        switches.ignoreXattrs = settings->value(u"ignoreXattrs").toBool();
        switches.dontWriteACLs = settings->value(u"ignoreACLs").toBool();
        switches.dontSetOwners = settings->value(u"ignoreOwners").toBool();
    }
    fs::registerAttributeDefaults(UserDefaults::standard(), switches);
}

} // namespace

bool EngineRunScript::takesRunAsUser() const {
    const model::Settings* settings = this->settings();
    const QVariant runAs = settings ? settings->runAsUser() : QVariant();
    return runAs.isValid() && !runAs.isNull() && runAs.toLongLong() != -1;
}

bool EngineRunScript::extendNewRun() {
    // Registered before any root opens: each root reads them then.
    registerAttributeSwitchesOf(settings());
    triedWritingRoots_ = false;
    vanishedVolume_.reset();
    // What an earlier run got from the daemon and didn't take is no answer for this one.
    for (model::Root* leaf : allLeafRoots())
        if (RootEngine* engine = engineOf(leaf)) engine->dropPreparedMonitorData();
    stillExistLeaves_.reset();
    // The run starts as the user who started the engine, whatever it ran as before.
    if (Status back = returnToRealUser(); !back) logMessage(back.error().toString());
    if (!takesRunAsUser()) return true;
    const qint64 uid = settings()->runAsUser().toLongLong();
    Status taken =
        uid < 0 || uid > qint64(std::numeric_limits<uid_t>::max() - 1)
            ? Status(Error::posix(EINVAL, QStringLiteral("3D7A2E95-C1B4-4F68-8A03-E5B9D17C42F6"),
                                  QStringLiteral("Invalid user id %1").arg(uid)))
            : takeRunAsUser(uid_t(uid));
    if (taken) return true;
    logMessage(taken.error().toString());
    logGlobal(event::kCouldntChangeUser);
    return false;
}

bool EngineRunScript::doPreflightCheck() {
    if (::geteuid() != 0 && shouldMakeBootable()) {
        logGlobal(event::kMustRunAsRoot);
        return false;
    }
    // A backup's source must be one of its roots, or every item would be chosen against a
    // copy the scan never made.
    if (const model::Root* master = masterRoot(); master && !rootsArray().contains(master)) {
        logGlobal(event::kBaseImproperlyConfigured);
        return false;
    }
    if (!openRoots()) return false;
    if (!checkNesting()) return false;
    // While the catalog is still being read.
    prepareMonitorData();
    if (!checkCatalogAgainstRoots()) return false;
    if (!openArchiveRoot()) return false;
    if (shouldMakeBootable())
        for (model::Root* root : rootsArray())
            enableOwnership(*root);
    return true;
}

void EngineRunScript::prepareMonitorData() {
    const model::Settings* settings = this->settings();
    if (!settings || !settings->value(u"useMonitorData").toBool()) return;
    QList<RootEngine*> engines;
    for (model::Root* leaf : allLeafRoots())
        if (RootEngine* engine = engineOf(leaf)) engines.append(engine);
    RootEngine::prepareMonitorData(engines);
    // Data every leaf root trusts that records no change lets the scan list nothing, so it
    // needs no remembered state. Should the scan trust it less after all, it reads the tree then.
    const bool noChange = !engines.isEmpty() && engines.size() == allLeafRoots().size() &&
                          std::all_of(engines.begin(), engines.end(), [](RootEngine* engine) {
                              return engine->preparedDataRecordsNoChange();
                          });
    if (catalogGate_) catalogGate_->open(!noChange);
}

bool EngineRunScript::openRoots() {
    const QList<model::Root*> roots = rootsArray();
    for (qsizetype index = 0; index < roots.size(); ++index) {
        model::Root* root = roots.at(index);
        if (isUnset(root)) {
            logGlobal(event::kBaseImproperlyConfigured, std::nullopt,
                      {{model::rootDetail::kRoot, int(index)}});
            return false;
        }
        if (!refuseMalformedRoot(*root, int(index))) return false;
        openedRoots_.append(root);
        if (!root->open()) return false;
    }
    return true;
}

bool EngineRunScript::checkNesting() {
    const QString storeFolder = context() && context()->store()
                                    ? QFileInfo(context()->store()->path()).absolutePath()
                                    : QString();
    if (!storeFolder.isEmpty() && QFileInfo::exists(storeFolder + u'/' + kNoNestingCheckMarker))
        return true;

    // A backup compares its destinations with its source; a synchronisation every pair.
    QList<model::Root*> firsts;
    QList<model::Root*> seconds;
    if (const model::Root* master = masterRoot()) {
        firsts = master->leafRoots();
        for (const model::Root* root : rootsArray())
            if (root != master) seconds.append(root->leafRoots());
    } else {
        firsts = allLeafRoots();
        seconds = firsts;
    }
    std::unordered_map<const model::Root*, FolderPlace> places;
    const auto placeOf = [&places](const model::Root* root) -> const FolderPlace& {
        auto found = places.find(root);
        if (found == places.end())
            found = places.emplace(root, FolderPlace(root->localFSPath())).first;
        return found->second;
    };
    for (const model::Root* a : firsts)
        for (const model::Root* b : seconds) {
            if (a == b || !placeOf(a).overlaps(placeOf(b))) continue;
            logGlobal(
                event::kNestedBase, std::nullopt,
                {{model::rootDetail::kPaths, QStringList{a->localFSPath(), b->localFSPath()}}});
            closeRoots(false);
            return false;
        }
    return true;
}

bool EngineRunScript::checkCatalogAgainstRoots() {
    // The roots' volumes are looked up while the catalog is still being read.
    CatalogStamp now = currentCatalogStamp();
    loadCatalog();
    formerlyEncryptedRoots(loadedStamp_, now);
    bool stale =
        loadedStamp_.rootsFingerprint && *loadedStamp_.rootsFingerprint != now.rootsFingerprint;
    if (loadedStamp_.rootsFingerprint && !stale) {
        for (model::Root* leaf : allLeafRoots()) {
            const QString before = loadedStamp_.volumeIdentities.value(leaf->uuid()).toString();
            const QString current = now.volumeIdentities.value(leaf->uuid()).toString();
            if (before.isEmpty() || before == current) continue;
            // The volume the catalog knew isn't here. A bare mount point would make every item
            // read as deleted; a folder with items is taken as new.
            if (folderIsEmpty(leaf->localFSPath())) {
                logGlobal(event::kBaseVanished, std::nullopt,
                          {{model::rootDetail::kPaths, leaf->localFSPath()}});
                return false;
            }
            stale = true;
        }
    }
    if (stale) {
        logMessage(QStringLiteral("The catalog of %1 was made for other roots; it is not used")
                       .arg(name()));
        catalog_ = std::make_unique<CatalogNode>();
        catalogTreeUnread_ = false;
        catalogOnDisk_.reset();
    }
    loadedStamp_ = now;
    return true;
}

CatalogStamp EngineRunScript::currentCatalogStamp() const {
    CatalogStamp stamp;
    stamp.rootsFingerprint = rootsFingerprint(*this);
    for (const model::Root* leaf : allLeafRoots()) {
        if (const QString identity = volumeIdentity(leaf->localFSPath()); !identity.isEmpty())
            stamp.volumeIdentities.insert(leaf->uuid(), identity);
        if (leaf->encrypted()) stamp.encryptedRoots.append(leaf->uuid());
    }
    return stamp;
}

void EngineRunScript::formerlyEncryptedRoots(const CatalogStamp& loaded, CatalogStamp& now) {
    for (model::Root* leaf : allLeafRoots()) {
        RootEngine* engine = engineOf(leaf);
        if (!engine) continue;
        ConcreteRoot& concrete = engine->concreteRoot();
        const QString uuid = leaf->uuid();
        concrete.formerlyEncrypted = !leaf->encrypted() && loaded.encryptedRoots.contains(uuid);
        concrete.formerCopies.forgetFound();
        if (!concrete.formerlyEncrypted) continue;
        now.encryptedRoots.append(uuid);
        const auto known = loaded.encryptedCopiesLeft.constFind(uuid);
        if (known == loaded.encryptedCopiesLeft.constEnd()) {
            concrete.formerCopies.mayBeAny();
            continue;
        }
        now.encryptedCopiesLeft.insert(uuid, *known);
        std::vector<std::string> paths;
        for (const QByteArray& path : *known)
            paths.emplace_back(path.constData(), std::size_t(path.size()));
        concrete.formerCopies.mayBeOnly(paths);
    }
}

void EngineRunScript::forgetRootsFreeOfEncryptedCopies() {
    // Only a whole run knows what a formerly encrypted root still holds; one stopped early, or
    // with a folder it couldn't list, may not have looked everywhere. The copies it found and
    // left (a failed item's, say) are all that may be encrypted from then on: any other file
    // named so is the user's own.
    if (!ranWhole_ || shouldCancel() || hadFatalError()) return;
    for (model::Root* leaf : allLeafRoots()) {
        RootEngine* engine = engineOf(leaf);
        if (!engine || !engine->concreteRoot().formerlyEncrypted) continue;
        const ConcreteRoot& concrete = engine->concreteRoot();
        const std::vector<std::string> left =
            concrete.formerCopies.stillThere(concrete.descriptor(), concrete.path());
        if (left.empty()) {
            loadedStamp_.encryptedRoots.removeAll(leaf->uuid());
            loadedStamp_.encryptedCopiesLeft.remove(leaf->uuid());
            continue;
        }
        QList<QByteArray>& paths = loadedStamp_.encryptedCopiesLeft[leaf->uuid()];
        paths.clear();
        for (const std::string& path : left)
            paths.append(QByteArray(path.data(), qsizetype(path.size())));
    }
}

bool EngineRunScript::openArchiveRoot() {
    const model::Settings* settings = this->settings();
    if (!settings || !settings->value(u"archivingEnabled").toBool()) return true;
    model::Root* root = archive();
    if (isUnset(root)) {
        logGlobal(event::kBaseImproperlyConfigured, std::nullopt,
                  {{model::rootDetail::kRoot, kArchiveRootValue}});
        return false;
    }
    if (!refuseMalformedRoot(*root, kArchiveRootValue)) return false;
    openedArchive_ = root;
    return root->open();
}

bool EngineRunScript::refuseMalformedRoot(const model::Root& root, const QVariant& which) {
    const std::optional<QString> malformed = malformedRootText(root);
    if (!malformed) return true;
    logMessage(QStringLiteral("Refused the root %1: %2").arg(which.toString(), *malformed));
    logGlobal(
        event::kBaseImproperlyConfigured,
        Error::posix(EINVAL, QStringLiteral("6A0E3C85-9D27-4B41-B8F3-E15C702D94A6"), *malformed),
        {{model::rootDetail::kRoot, which}});
    return false;
}

} // namespace vorn::engine
