#include "engine/running/ItemRunning.h"

#include "core/codes/EventCodes.h"
#include "core/codes/Reasons.h"
#include "core/codes/Severity.h"
#include "core/model/AbstractRunLog.h"
#include "core/model/Root.h"
#include "core/model/RunStatus.h"
#include "core/model/Script.h"
#include "core/model/Settings.h"
#include "engine/items/ConcreteItem.h"
#include "engine/items/Item.h"
#include "engine/items/ItemMonitorUpkeep.h"
#include "engine/rules/ItemRules.h"
#include "engine/runlog/RunLogWriting.h"
#include "engine/running/ItemRunContext.h"
#include "engine/running/RunStoppingErrors.h"
#include "engine/running/ScanComparison.h"

namespace vorn::engine {

namespace {

// The entry's action: a copy names its source, as 100 minus the winning root's index.
quint8 entryActionOf(const Item& item) {
    if (item.action() == int32_t(ItemAction::Copy)) return quint8(100 - item.masterCopyIdx());
    return quint8(item.action());
}

bool settingIsOn(const model::Settings* settings, QStringView key) {
    return settings && settings->value(key).toBool();
}

} // namespace

ItemRunning::ItemRunning(ItemRunContext& context)
    : context_(context), script_(context.script()), settings_(script_.settings()),
      log_(script_.currentRunLog()), archivingEnabled_(settingIsOn(settings_, u"archivingEnabled")),
      orderedLog_(dynamic_cast<RunLogWriting*>(log_)) {
    if (orderedLog_)
        logBefore_ = orderedLog_->setBeforeEntry([this] { (void)finishStartedCopies(true); });
}

ItemRunning::~ItemRunning() {
    // What a stop left under way is finished, or dropped, while its folders are still there.
    (void)finishStartedCopies(true);
    if (orderedLog_) orderedLog_->setBeforeEntry(std::move(logBefore_));
}

bool ItemRunning::runItemAndSubtree(Item& item) {
    // A folder the run fills keeps its progress in order with its copies.
    if (fillsFolder(item)) return runItem(item);
    const bool settled = finishStartedCopies(true);
    const quint64 before = script_.bytesComplete();
    bool ok = settled && runItem(item);
    for (const std::unique_ptr<Item>& child : item.children()) {
        if (!ok) break;
        if (child->needsToRun()) ok = runItemAndSubtree(*child);
    }
    // The copies made below come before the folders' dates.
    if (!finishStartedCopies(true)) ok = false;
    if (ok) datesOfFoldersFilled(item);
    // What has run is not needed again: memory falls as the run proceeds.
    item.releaseChildren();
    script_.setBytesComplete(before + item.bytesToBeMoved());
    return ok;
}

bool ItemRunning::runItem(Item& item, bool rootsJustChecked, std::unique_ptr<Item>* detached) {
    if (detached && *detached)
        if (std::optional<bool> started = startFreshCopy(item, *detached)) return *started;
    // Whatever runs here comes after the copies still under way, but a folder the run makes and
    // fills: that goes on beside them where the log has them written first by itself.
    const bool fill = fillsFolder(item);
    const bool beside = fill && orderedLog_;
    if (!finishStartedCopies(!beside) || (beside && !makeRoomForFolder())) return false;
    const quint64 before = script_.bytesComplete();
    if (shouldCancel()) return false;
    if (!rootsJustChecked && !context_.rootsStillExist()) {
        context_.fatalError();
        return true;
    }
    rootsCheckedForItem_ = !rootsJustChecked;
    if (fill) return fillFolder(item, detached);
    beginItem(item);

    bool ok = true;
    switch (ItemAction(item.action())) {
    case ItemAction::Nothing:
    case ItemAction::Excluded:
        // What the user chose to leave this time must be looked at again by the next run;
        // clearing it would hide its changes for as long as the Stillpass data is trusted.
        if (item.reasonCode() == kReasonChosenByUser)
            insertIntoMonitorData(item);
        else
            clearMonitorData(item, true);
        script_.setCurrentItemAction(model::kCurrentActionRunning);
        break;
    case ItemAction::Delete:
        triedWriting_ = true;
        script_.setCurrentItemAction(archivingEnabled_ ? model::kCurrentActionArchiving
                                                       : model::kCurrentActionDeleting);
        ok = deleteAction(item);
        break;
    case ItemAction::Copy:
        triedWriting_ = true;
        script_.setCurrentItemAction(model::kCurrentActionCopying);
        ok = copyAction(item);
        break;
    case ItemAction::Conflict:
        event(event::kConflict, std::nullopt, item.reasonDetails());
        [[fallthrough]];
    case ItemAction::Error:
        insertIntoMonitorData(item);
        script_.setCurrentItemAction(model::kCurrentActionRunning);
        break;
    case ItemAction::Directory:
        script_.setCurrentItemAction(model::kCurrentActionRunning);
        ok = directoryAction(item);
        break;
    }

    if (item.action() != int32_t(ItemAction::Directory)) {
        // A folder whose action the user changed keeps no children to run.
        item.releaseChildren();
        script_.setBytesComplete(before + item.bytesToBeMoved());
    }
    return ok;
}

void ItemRunning::beginItem(const Item& item) {
    const QString subpath = item.subpath();
    script_.setCurrentItemPath(subpath);
    // A file against a folder has its entry, with its event, from the choice already, and a name
    // that can't be used from the scan.
    const bool loggedByChoice =
        item.action() == int32_t(ItemAction::Error) &&
        (item.reasonCode() == reason::kFolderAndFile || item.reasonCode() == reason::kNameUnusable);
    if (item.action() > int32_t(ItemAction::Excluded) && !loggedByChoice && log_)
        log_->beginLogEntry(subpath, entryActionOf(item), item.reasonDetails());
}

bool ItemRunning::stillAsScanned(Item& item, int sourceRoot, bool wholeFolders,
                                 bool vanishedIsChange) {
    const ScanDifferences differences =
        differencesSinceScan(item, sourceRoot, wholeFolders, context_.scanStarted());
    QStringList changed = differences.changed;
    if (vanishedIsChange) changed += differences.vanished;
    if (changed.isEmpty()) return true;
    leaveChangedAlone(item, changed);
    return false;
}

void ItemRunning::leaveChangedAlone(Item& item, const QStringList& changed) {
    event(event::kConflict, std::nullopt, {{model::rootDetail::kPaths, changed}});
    insertIntoMonitorData(item);
}

bool ItemRunning::stopsTheRun(const std::optional<Error>& error) {
    if (!error) return false;
    const std::optional<int> code = runStoppingEventFor(*error);
    if (!code) return false;
    // The run's own entry says why it stopped and where: a full disk names the object being
    // written (on the destination), not only the item's entry with its source first.
    if (log_) {
        const QString where = error->userInfo().value(QStringLiteral("path")).toString();
        log_->logGlobalEvent(*code, error, where.isEmpty() ? QVariantMap() : pathsDetails(where));
    }
    context_.fatalError();
    return true;
}

bool ItemRunning::shouldCancel() const {
    return script_.shouldCancel() || script_.hadFatalError();
}

bool ItemRunning::shouldArchive(const Item& item, const ConcreteItem& object) const {
    if (!archivingEnabled_ || !settings_) return false;
    return shouldArchiveConcreteItem(item, object, *settings_, context_.ruleMatching(),
                                     model::CommentFailureEntry::OpenEntry);
}

void ItemRunning::event(int code, const std::optional<Error>& error, const QVariantMap& details) {
    // The entry it belongs to may wait for copies still under way. A stop this brings is seen
    // by the next cancel test.
    (void)finishStartedCopies(true);
    // Conflicts are left for the user, and an object that can't be found or reached when its
    // turn comes is mostly gone already: neither is an action that failed.
    if (code != event::kConflict && code != event::kCouldntAccessItem &&
        severityForEventCode(std::uint32_t(code)) == severity::kError)
        itemsFailed_ = true;
    if (log_) log_->eventWithEventCode(code, error, details);
}

void ItemRunning::warnOfAttributesNotKept(const Item& item, int root, const ConcreteItem& master) {
    const ConcreteItem* copy = item.concreteItem(root);
    if (!copy) return;
    if (std::optional<Error> lost = notKept_.newlyLost(master, *copy))
        event(event::kCouldntCopyAttributes, lost, pathsDetails(master.path(), copy->path()));
}

QString ItemRunning::pathOnRoot(const Item& item, int root) {
    if (const ConcreteItem* object = item.concreteItem(root)) return object->path();
    const Item* parent = item.parent();
    const ConcreteItem* folder = parent ? parent->concreteItem(root) : nullptr;
    if (!folder) return item.name();
    return folder->path() + u'/' + item.name();
}

QVariantMap ItemRunning::pathsDetails(const QString& path) {
    return {{model::rootDetail::kPaths, path}};
}

QVariantMap ItemRunning::pathsDetails(const QString& source, const QString& destination) {
    return {{model::rootDetail::kPaths, QStringList{source, destination}}};
}

} // namespace vorn::engine
