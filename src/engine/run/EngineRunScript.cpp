#include "engine/run/EngineRunScript.h"

#include "core/codes/EventCodes.h"
#include "core/model/AbstractRunLog.h"
#include "core/model/Root.h"
#include "core/model/RunStatus.h"
#include "core/model/Settings.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/Log.h"
#include "engine/base/EngineProcess.h"
#include "engine/items/ItemPreviewing.h"
#include "engine/run/RootRunSteps.h"
#include "engine/run/RunScriptItemContext.h"
#include "engine/running/ItemRunning.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <limits>

namespace vorn::engine {

EngineRunScript::~EngineRunScript() {
    // A catalog still held back is let go without its tree: its reading must end before the
    // script's members do.
    if (catalogGate_) catalogGate_->open(false);
}

quint16 EngineRunScript::rootCount() const {
    const qsizetype roots = rootsArray().size();
    return quint16(std::min<qsizetype>(roots, std::numeric_limits<quint16>::max()));
}

QString EngineRunScript::archiveDescription() const {
    const model::Root* root = archive();
    return root ? root->stringValue() : QString();
}

QString EngineRunScript::archiveLastSeenPath() const {
    const model::Root* root = archive();
    return root ? root->lastSeenFSPath() : QString();
}

void EngineRunScript::logGlobal(int code, const std::optional<Error>& error,
                                const QVariantMap& details) {
    if (model::AbstractRunLog* log = currentRunLog()) log->logGlobalEvent(code, error, details);
}

QList<model::Root*> EngineRunScript::allLeafRoots() const {
    QList<model::Root*> leaves;
    for (model::Root* root : rootsArray())
        for (model::Root* leaf : root->leafRoots())
            if (!leaves.contains(leaf)) leaves.append(leaf);
    return leaves;
}

bool EngineRunScript::shouldMakeBootable() const {
    QList<model::Root*> pending = rootsArray();
    while (!pending.isEmpty()) {
        const model::Root* root = pending.takeFirst();
        const QList<model::Root*> contained = root->containedRootsArray();
        if (contained.isEmpty()) {
            // The path the root would open at: its stored folder for a path root.
            const QString path = root->localFSPath().isEmpty() && root->hasAttribute(u"path") &&
                                         !root->containedByRoot()
                                     ? root->value(u"path").toString()
                                     : root->localFSPath();
            if (!path.isEmpty() && QDir::cleanPath(path) == QLatin1String("/")) return true;
        }
        pending.append(contained);
    }
    return false;
}

bool EngineRunScript::rootsStillExist() {
    // Asked before every item of a scan: the leaves are gathered once per run.
    if (!stillExistLeaves_) stillExistLeaves_ = allLeafRoots();
    for (model::Root* leaf : *stillExistLeaves_)
        if (!rootStillExists(*leaf)) return false;
    return true;
}

bool EngineRunScript::doPreparePreview() {
    // The old tree goes first: two trees of a million items need not fit at once.
    ++treeSerial_;
    bytesTotal_ = 0;
    previewRoot_.reset();
    Result<std::unique_ptr<Item>> top = Item::makeTop(*this);
    if (!top) {
        logGlobal(event::kInternalError, top.error());
        logMessage(top.error().toString());
        return false;
    }
    previewRoot_ = std::move(top).value();
    scanStarted_ = coarseNow();
    const bool ok = scanItemWithAlsoRun(*previewRoot_, false);
    bytesTotal_ = previewRoot_->bytesToBeMoved();
    return ok;
}

bool EngineRunScript::scanItemWithAlsoRun(Item& top, bool alsoRun) {
    ScanSetup setup;
    setup.script = this;
    setup.rootsStillExist = [this] { return rootsStillExist(); };
    setup.fatalError = [this] { control_.fatalError(); };
    setup.interactive = engineProcess().interactive;
    setup.matching = &ruleMatching_;
    if (context() && context()->store()) setup.storePath = context()->store()->path();
    scanning_ = std::make_unique<ItemScanning>(std::move(setup));
    return scanning_->scanItemWithAlsoRun(top, alsoRun);
}

void EngineRunScript::calculateStatistics(Item& item) {
    if (scanning_) scanning_->calculateStatistics(item);
}

bool EngineRunScript::keepsSizes() const {
    return engineProcess().interactive;
}

bool EngineRunScript::doRun() {
    // The Stillpass data is not valid while the run changes it: the items' trust was settled
    // by the scan.
    if (previewRoot_ && previewRoot_->useMonitorData())
        for (model::Root* root : rootsArray())
            holdMonitorDataForRun(*root);
    const bool ok = previewRoot_ ? runItemAndSubtree(*previewRoot_) : true;
    ranWhole_ = ranWhole_ && previewRoot_;
    setCurrentItemAction(model::kCurrentActionFinishingRun);
    setCurrentItemPath(QString());
    if (const model::Settings* settings = this->settings();
        settings && settings->value(u"deleteOldArchiveFolders").toBool()) {
        setCurrentItemPath(QCoreApplication::translate("Script", "Deleting old archives"));
        triedWritingRoots_ = true;
        deleteOldArchives();
        setCurrentItemPath(QString());
    }
    return ok;
}

bool EngineRunScript::runItemAndSubtree(Item& top) {
    // A folder the run makes is filled by the scanner, which hands each child to the run as
    // soon as it is scanned.
    ItemRunning* runner = nullptr;
    RunScriptItemContext context(*this, ruleMatching_, scanStarted_,
                                 [this, &runner](Item& folder, int source, bool rootsJustChecked) {
                                     if (!scanning_ || !runner) return true;
                                     scanning_->setRunItem(
                                         [runner](Item& item, std::unique_ptr<Item>* detached) {
                                             return runner->runScannedItem(item, detached);
                                         },
                                         [runner] { return runner->settleStartedCopies(); });
                                     return scanning_->scanChildrenWithAlsoRun(
                                         folder, true, uint8_t(source), true, rootsJustChecked);
                                 });
    ItemRunning running(context);
    runner = &running;
    // What an interrupted run left in the roots is cleared before anything else is done.
    if (scanning_) running.clearLeftovers(top, scanning_->leftovers());
    const bool ok = running.runItemAndSubtree(top);
    ranWhole_ = ok && (!scanning_ || scanning_->scannedEverything());
    if (running.triedWriting()) triedWritingRoots_ = true;
    // A run whose items failed did not do what it was asked: it ends as failed, not completed.
    return ok && !running.itemsFailed();
}

void EngineRunScript::setFilterWithString(const QString& filter, quint16 flags) {
    numPreviewItemsHidden_ = 0;
    quint32 hidden = 0;
    if (previewRoot_)
        filterWithString(*previewRoot_,
                         filter.isEmpty() ? std::nullopt : std::optional<QString>(filter), flags,
                         hidden);
    numPreviewItemsHidden_ = hidden;
}

} // namespace vorn::engine
